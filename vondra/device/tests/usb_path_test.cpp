// Device paths and kernel-driver ids, and the libusb error mapping.
#include <gtest/gtest.h>

#include <libusb.h>

#include "device/libusb_transport.h"
#include "device/usb_path.h"

namespace vondra {
namespace {

// Each row goes through ParseUsbDevicePath. For a refused row only the missing result is checked,
// so its zero ids are fillers.
TEST(UsbPathTest, ParsesBothSpellingsAndRefusesZeroIds) {
  struct Case {
    std::u16string path;
    bool ok;
    std::uint16_t vid, pid;
  };
  for (const Case& c : {
           // Hex digits count in either case and a field may have fewer than four: vid_547 gives
           // 0x0547 and pid_1 gives 0x0001. The path may also end right after the product id, as
           // in the 04b4 row.
           Case{u"\\\\?\\usb#vid_0547&pid_6130#sim0", true, 0x0547, 0x6130},
           Case{u"\\\\?\\USB#VID_0547&PID_613A#5&1f2&0&3", true, 0x0547, 0x613A},
           Case{u"\\\\?\\usb#vid_04b4&pid_00e1", true, 0x04B4, 0x00E1},
           Case{u"\\\\?\\usb#vid_547&pid_1#x", true, 0x0547, 0x0001},
           Case{u"\\\\?\\usb#vid_0000&pid_6130#x", false, 0, 0},
           Case{u"\\\\?\\usb#vid_0547&pid_0000#x", false, 0, 0},
           Case{u"\\\\?\\USB#vid_0547&pid_6130#x", false, 0, 0},  // mixed spellings are neither form
           Case{u"\\\\?\\usb#vid_&pid_6130", false, 0, 0},
           Case{u"usb#vid_0547&pid_6130", false, 0, 0},
           Case{u"", false, 0, 0},
       }) {
    const auto ids = ParseUsbDevicePath(c.path);
    EXPECT_EQ(ids.has_value(), c.ok);
    // Both conditions are needed: an unexpected nullopt is not dereferenced, and a row that parses
    // against expectation fails once, at the check above.
    if (ids && c.ok) {
      EXPECT_EQ(ids->vendorId, c.vid);
      EXPECT_EQ(ids->productId, c.pid);
    }
  }
}

TEST(UsbPathTest, KernelIdsAndPathParts) {
  auto id = ParseKernelDriverId(u"3-6130");
  // A fatal check, because reading through an empty optional below would be undefined.
  ASSERT_TRUE(id);
  EXPECT_EQ(id->instance, 3u);
  EXPECT_EQ(id->productId, 0x6130);
  // The digits after the dash are hexadecimal, and text following them is ignored.
  EXPECT_EQ(ParseKernelDriverId(u"12-101A;x")->productId, 0x101A);
  EXPECT_FALSE(ParseKernelDriverId(u"-6130"));
  EXPECT_FALSE(ParseKernelDriverId(u"3-"));
  EXPECT_FALSE(ParseKernelDriverId(u"3_6130"));
  // The instance number exceeds 32 bits and must be refused, not wrapped to a smaller one.
  EXPECT_FALSE(ParseKernelDriverId(u"99999999999-6130"));

  const std::u16string p = MakeUsbDevicePath(0x0547, 0xABCD, u"1-4.2");
  // Ids are written in lower case and padded to four digits, so 0x0547 becomes 0547.
  EXPECT_EQ(p, u"\\\\?\\usb#vid_0547&pid_abcd#1-4.2");
  const std::u16string withClass = p + u"#" + std::u16string(kMakerClassText);
  EXPECT_EQ(StripInterfaceClass(withClass), p);
  EXPECT_EQ(StripInterfaceClass(p), p);
  EXPECT_EQ(InstanceOf(p), u"1-4.2");
  EXPECT_TRUE(IsCameraVendor(0x0547, 0x1234));
  // For vendor 0x04B4 the product id decides too: 0x00E1 passes and 0x00E2 does not.
  EXPECT_TRUE(IsCameraVendor(0x04B4, 0x00E1));
  EXPECT_FALSE(IsCameraVendor(0x04B4, 0x00E2));
}

TEST(LibUsbTest, ErrorsMapToTheWin32NumbersTheDeviceClassExpects) {
  struct Case {
    int error;
    DWORD expected;
    bool gone;
  };
  // NO_DEVICE shares 31 with PIPE, IO and OVERFLOW, so only the flag tells a lost device from a
  // failed transfer.
  for (const Case& c : {Case{LIBUSB_ERROR_ACCESS, 5, false}, Case{LIBUSB_ERROR_BUSY, 5, false},
                        Case{LIBUSB_ERROR_TIMEOUT, 121, false}, Case{LIBUSB_ERROR_PIPE, 31, false},
                        Case{LIBUSB_ERROR_IO, 31, false}, Case{LIBUSB_ERROR_OVERFLOW, 31, false},
                        Case{LIBUSB_ERROR_NO_DEVICE, 31, true}, Case{LIBUSB_ERROR_NOT_SUPPORTED, 1, false},
                        Case{LIBUSB_ERROR_NOT_FOUND, 2, false}, Case{LIBUSB_SUCCESS, 0, false}}) {
    bool gone = false;
    EXPECT_EQ(Win32ErrorFromLibusb(c.error, &gone), c.expected) << c.error;
    EXPECT_EQ(gone, c.gone) << c.error;
  }
  bool gone = false;
  // 995 is ERROR_OPERATION_ABORTED, which the frame grab answers by cancelling instead of spending
  // its error budget.
  EXPECT_EQ(Win32ErrorFromTransferStatus(LIBUSB_TRANSFER_CANCELLED, &gone), 995u);
  EXPECT_EQ(Win32ErrorFromTransferStatus(LIBUSB_TRANSFER_STALL, &gone), 31u);
  EXPECT_EQ(Win32ErrorFromTransferStatus(LIBUSB_TRANSFER_TIMED_OUT, &gone), 121u);
  EXPECT_EQ(Win32ErrorFromTransferStatus(LIBUSB_TRANSFER_NO_DEVICE, &gone), 31u);
  EXPECT_TRUE(gone);
}

TEST(LibUsbTest, ListsOnlyCameraDevicesAndRefusesPathsItDoesNotHave) {
  const std::unique_ptr<UsbBackend> backend = MakeLibUsbBackend();
  UsbBackend& b = *backend;
  // With no camera attached the list may be empty, and the loop then checks nothing.
  for (const UsbDeviceInfo& d : b.Enumerate()) {
    EXPECT_TRUE(IsCameraVendor(d.vendorId, d.productId));
    EXPECT_TRUE(b.Owns(d.path));
  }
  EXPECT_FALSE(b.Owns(u"\\\\?\\usb#vid_0547&pid_6130#sim0"));
  std::shared_ptr<UsbTransport> t;
  EXPECT_EQ(b.Open(u"\\\\?\\usb#vid_0547&pid_6130#250-9.9.9", t), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(t, nullptr);
  // Registering for hot-plug events starts the event thread; clearing stops it again.
  b.SetHotplugCallback([] {});
  b.SetHotplugCallback(nullptr);
}

}  // namespace
}  // namespace vondra
