// The GigE back end as the rest of the library sees it before the back end is built in:
// it never starts, and its entry points give the results of a back end that knows no
// camera.
#include <gtest/gtest.h>

#include "gige/gige_backend.h"

namespace vondra {
namespace {

TEST(GigeBackend, FirstInitAnswersTheStartLaterCallsAnswerOne) {
  EXPECT_EQ(gige_init({}), E_NOTIMPL);  // not started: the back end is not built in
  EXPECT_EQ(gige_init([] {}), 1);  // no running manager to take the callable
  EXPECT_EQ(gige_init({}), 1);
  EXPECT_FALSE(GigeStarted());
  gige_fini();  // nothing to stop; must be harmless
}

TEST(GigeBackend, LookupsOfAStoppedBackEndFindNothing) {
  char address[64] = "untouched";
  EXPECT_EQ(GigeGetAddress(u"ip:192.168.1.10", address), E_UNEXPECTED);
  EXPECT_STREQ(address, "untouched");
  EXPECT_EQ(new_gcam(u"sn:123", u""), nullptr);
}

TEST(GigeBackend, IdDataChecksKeyLengthAndBufferBeforeTheCamera) {
  unsigned char buf[64] = {};
  struct Case {
    const char* key;
    int length;
    bool writing;
    bool nullData;
    HRESULT expect;
  };
  const Case cases[] = {
      {"mac", 6, true, false, E_INVALIDARG},  // checks pass; no camera known
      {"mac", 7, true, false, E_INVALIDARG},  // writing needs exactly 6
      {"mac", 5, false, false, E_INVALIDARG}, // reading needs at least 6
      {"mac", 6, true, true, E_POINTER},
      {"ip", 49, false, true, E_POINTER},
      {"ip", 48, true, false, E_INVALIDARG},
      {"ip", 64, false, false, E_INVALIDARG}, // long enough; no camera known
      {"MAC", 6, true, false, E_INVALIDARG},  // keys compare with case
      {nullptr, 6, true, false, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.key ? c.key : "(null)") << " " << c.length);
    const HRESULT hr = c.writing ? GigeWriteId("mac:00:11:22:33:44:55", c.key, c.length, c.nullData ? nullptr : buf)
                                 : GigeReadId("mac:00:11:22:33:44:55", c.key, c.length, c.nullData ? nullptr : buf);
    EXPECT_EQ(hr, c.expect);
  }
  EXPECT_EQ(CheckGigeIdRequest("mac", 6, buf, true), 6);
  EXPECT_EQ(CheckGigeIdRequest("ip", 100, buf, false), 49);
}

}  // namespace
}  // namespace vondra
