// The handle table's sharing rules, with an opener that counts opens and closes.
#include <gtest/gtest.h>

#include "device/usb_handle_table.h"

namespace vondra {
namespace {

class CountingTransport final : public UsbTransport {
 public:
  explicit CountingTransport(int* closes) : closes_(closes) {}
  ~CountingTransport() override { ++*closes_; }
  DWORD GetDeviceDescriptor(UsbDeviceDescriptor&) override { return 0; }
  void SetControlTimeout(std::uint32_t) override {}
  DWORD ControlTransfer(const UsbSetupPacket&, std::uint8_t*, std::uint32_t&) override { return 0; }
  DWORD SubmitRead(std::uint8_t, std::uint8_t*, std::uint32_t, UsbOverlapped&) override { return 0; }
  DWORD AbortPipe(std::uint8_t) override { return 0; }
  DWORD ResetPipe(std::uint8_t) override { return 0; }
  DWORD WritePipe(std::uint8_t, const std::uint8_t*, std::uint32_t, std::uint32_t&) override { return 0; }
  bool IsGone() const override { return false; }

 private:
  int* closes_;
};

class HandleTableTest : public ::testing::Test {
 protected:
  UsbHandleTable table_{[this](std::u16string_view path, std::shared_ptr<UsbTransport>& out) -> DWORD {
    ++opens_;
    if (path == u"missing") return ERROR_FILE_NOT_FOUND;
    if (path == u"denied") return ERROR_ACCESS_DENIED;
    out = std::make_shared<CountingTransport>(&closes_);
    return 0;
  }};
  int opens_ = 0;
  int closes_ = 0;
};

TEST_F(HandleTableTest, SecondNonSharedOpenIsBusyWhileSharedOpensJoin) {
  const UsbHandleEntry first = table_.Acquire(u"dev", false);
  ASSERT_NE(first.transport, nullptr);
  EXPECT_EQ(first.refCount, 1);
  EXPECT_FALSE(first.exclusiveFree);

  const UsbHandleEntry busy = table_.Acquire(u"dev", false);
  EXPECT_EQ(busy.transport, nullptr);
  EXPECT_EQ(busy.error, ERROR_BUSY);
  EXPECT_EQ(busy.refCount, 0);

  const UsbHandleEntry shared = table_.Acquire(u"dev", true);
  EXPECT_EQ(shared.transport, first.transport);
  EXPECT_EQ(shared.refCount, 2);
  EXPECT_EQ(opens_, 1);

  // The non-shared holder leaves: one reference stays and a non-shared open may join.
  table_.Release(first.transport.get(), false);
  EXPECT_EQ(table_.Lookup(u"dev")->refCount, 1);
  EXPECT_TRUE(table_.Lookup(u"dev")->exclusiveFree);
  const UsbHandleEntry again = table_.Acquire(u"dev", false);
  EXPECT_EQ(again.transport, first.transport);
  EXPECT_EQ(again.refCount, 2);

  // A shared holder leaving does not free the device for another non-shared open.
  table_.Release(first.transport.get(), true);
  EXPECT_EQ(table_.Acquire(u"dev", false).error, ERROR_BUSY);
  EXPECT_EQ(closes_, 0);

  // The last holder closes the device and removes the entry.
  table_.Release(first.transport.get(), false);
  EXPECT_FALSE(table_.Lookup(u"dev").has_value());
  EXPECT_EQ(table_.Size(), 0u);
}

TEST_F(HandleTableTest, LastReleaseClosesTheDevice) {
  std::weak_ptr<UsbTransport> weak;
  {
    const UsbHandleEntry e = table_.Acquire(u"dev", true);
    weak = e.transport;
    table_.Acquire(u"dev", true);
  }
  UsbTransport* raw = weak.lock().get();
  table_.Release(raw, true);
  EXPECT_EQ(closes_, 0);
  table_.Release(raw, true);
  EXPECT_EQ(closes_, 1);
  EXPECT_TRUE(weak.expired());
  // Releasing a handle the table does not know changes nothing.
  table_.Release(raw, true);
  EXPECT_EQ(table_.Size(), 0u);
}

TEST_F(HandleTableTest, FailedOpensMakeNoEntryAndCarryTheirError) {
  EXPECT_EQ(table_.Acquire(u"missing", false).error, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(table_.Acquire(u"denied", true).error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(table_.Size(), 0u);
  // Paths are compared as they are: another spelling is another entry.
  const UsbHandleEntry a = table_.Acquire(u"Dev", false);
  const UsbHandleEntry b = table_.Acquire(u"dev", false);
  EXPECT_NE(a.transport, b.transport);
}

}  // namespace
}  // namespace vondra
