// The GenTL C interface as far as this library and its test producer use it, written from
// the public GenTL standard: result codes, handle types, the info and flag constants, and
// the signatures of the 29 entry points a producer must export.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gentl {

using GC_ERROR = std::int32_t;
using bool8_t = std::uint8_t;
using TL_HANDLE = void*;
using IF_HANDLE = void*;
using DEV_HANDLE = void*;
using DS_HANDLE = void*;
using PORT_HANDLE = void*;
using BUFFER_HANDLE = void*;
using EVENTSRC_HANDLE = void*;
using EVENT_HANDLE = void*;
using INFO_DATATYPE = std::int32_t;
using EVENT_TYPE = std::int32_t;
using DEVICE_ACCESS_FLAGS = std::int32_t;
using ACQ_START_FLAGS = std::int32_t;
using ACQ_STOP_FLAGS = std::int32_t;
using INTERFACE_INFO_CMD = std::int32_t;
using URL_INFO_CMD = std::int32_t;

// Zero is success and each failure below is negative. The values belong to the binary interface,
// so they must stay equal to what a producer returns.
inline constexpr GC_ERROR GC_ERR_SUCCESS = 0;
// The failures run from -1001 down to -1022 without a gap, so a logged number is easily found:
// -1011 is the eleventh, GC_ERR_TIMEOUT.
inline constexpr GC_ERROR GC_ERR_ERROR = -1001;
inline constexpr GC_ERROR GC_ERR_NOT_INITIALIZED = -1002;
inline constexpr GC_ERROR GC_ERR_NOT_IMPLEMENTED = -1003;
inline constexpr GC_ERROR GC_ERR_RESOURCE_IN_USE = -1004;
inline constexpr GC_ERROR GC_ERR_ACCESS_DENIED = -1005;
inline constexpr GC_ERROR GC_ERR_INVALID_HANDLE = -1006;
inline constexpr GC_ERROR GC_ERR_INVALID_ID = -1007;
inline constexpr GC_ERROR GC_ERR_NO_DATA = -1008;
inline constexpr GC_ERROR GC_ERR_INVALID_PARAMETER = -1009;
inline constexpr GC_ERROR GC_ERR_IO = -1010;
// The result of an event wait that ran out, which a polling loop treats as ordinary, unlike
// GC_ERR_ABORT for a wait that was cut short.
inline constexpr GC_ERROR GC_ERR_TIMEOUT = -1011;
inline constexpr GC_ERROR GC_ERR_ABORT = -1012;
inline constexpr GC_ERROR GC_ERR_INVALID_BUFFER = -1013;
inline constexpr GC_ERROR GC_ERR_NOT_AVAILABLE = -1014;
inline constexpr GC_ERROR GC_ERR_INVALID_ADDRESS = -1015;
inline constexpr GC_ERROR GC_ERR_BUFFER_TOO_SMALL = -1016;
inline constexpr GC_ERROR GC_ERR_INVALID_INDEX = -1017;
inline constexpr GC_ERROR GC_ERR_PARSING_CHUNK_DATA = -1018;
inline constexpr GC_ERROR GC_ERR_INVALID_VALUE = -1019;
inline constexpr GC_ERROR GC_ERR_RESOURCE_EXHAUSTED = -1020;
inline constexpr GC_ERROR GC_ERR_OUT_OF_MEMORY = -1021;
inline constexpr GC_ERROR GC_ERR_BUSY = -1022;

// All 64 bits set. It stands for "no limit" both as a timeout and as the number of buffers to
// acquire.
inline constexpr std::uint64_t GENTL_INFINITE = 0xFFFFFFFFFFFFFFFFull;
// Info calls report through their INFO_DATATYPE* what they put into the untyped buffer; this value
// marks it as text.
inline constexpr INFO_DATATYPE INFO_DATATYPE_STRING = 1;
// The command and flag types are all aliases of std::int32_t, so the compiler does not notice a
// constant from the wrong group: this one and DEVICE_ACCESS_READONLY are both 2.
inline constexpr INTERFACE_INFO_CMD INTERFACE_INFO_TLTYPE = 2;
inline constexpr URL_INFO_CMD URL_INFO_URL = 0;
inline constexpr EVENT_TYPE EVENT_NEW_BUFFER = 1;
inline constexpr DEVICE_ACCESS_FLAGS DEVICE_ACCESS_READONLY = 2;
// The access values are alternatives, not bits to be combined.
inline constexpr DEVICE_ACCESS_FLAGS DEVICE_ACCESS_EXCLUSIVE = 4;
inline constexpr ACQ_START_FLAGS ACQ_START_FLAGS_DEFAULT = 0;
// Stops at once instead of letting the current buffer finish.
inline constexpr ACQ_STOP_FLAGS ACQ_STOP_FLAGS_KILL = 1;

// What EventGetData delivers for a new-buffer event (16 bytes).
struct EVENT_NEW_BUFFER_DATA {
  // The handle obtained when the buffer was announced; queueing it again returns the buffer to the
  // producer.
  BUFFER_HANDLE BufferHandle;
  // The private pointer passed at announcement, handed back unchanged, so the receiver finds its
  // own record without a search by handle.
  void* pUserPointer;
};
// Two 8-byte pointers make 16. The producer fills this layout directly, so the build stops if a
// field is added or pointers are only 4 bytes wide.
static_assert(sizeof(EVENT_NEW_BUFFER_DATA) == 16);

extern "C" {
using PGCInitLib = GC_ERROR (*)();
using PGCCloseLib = GC_ERROR (*)();
using PGCReadPort = GC_ERROR (*)(PORT_HANDLE, std::uint64_t, void*, std::size_t*);
using PGCWritePort = GC_ERROR (*)(PORT_HANDLE, std::uint64_t, const void*, std::size_t*);
using PGCRegisterEvent = GC_ERROR (*)(EVENTSRC_HANDLE, EVENT_TYPE, EVENT_HANDLE*);
using PGCUnregisterEvent = GC_ERROR (*)(EVENTSRC_HANDLE, EVENT_TYPE);
using PEventGetData = GC_ERROR (*)(EVENT_HANDLE, void*, std::size_t*, std::uint64_t);
using PTLOpen = GC_ERROR (*)(TL_HANDLE*);
using PTLClose = GC_ERROR (*)(TL_HANDLE);
using PTLGetNumInterfaces = GC_ERROR (*)(TL_HANDLE, std::uint32_t*);
using PTLGetInterfaceID = GC_ERROR (*)(TL_HANDLE, std::uint32_t, char*, std::size_t*);
using PTLGetInterfaceInfo = GC_ERROR (*)(TL_HANDLE, const char*, INTERFACE_INFO_CMD, INFO_DATATYPE*, void*,
                                         std::size_t*);
using PTLOpenInterface = GC_ERROR (*)(TL_HANDLE, const char*, IF_HANDLE*);
using PTLUpdateInterfaceList = GC_ERROR (*)(TL_HANDLE, bool8_t*, std::uint64_t);
using PIFClose = GC_ERROR (*)(IF_HANDLE);
using PIFGetNumDevices = GC_ERROR (*)(IF_HANDLE, std::uint32_t*);
using PIFGetDeviceID = GC_ERROR (*)(IF_HANDLE, std::uint32_t, char*, std::size_t*);
using PIFUpdateDeviceList = GC_ERROR (*)(IF_HANDLE, bool8_t*, std::uint64_t);
using PIFOpenDevice = GC_ERROR (*)(IF_HANDLE, const char*, DEVICE_ACCESS_FLAGS, DEV_HANDLE*);
using PDevGetPort = GC_ERROR (*)(DEV_HANDLE, PORT_HANDLE*);
using PDevGetDataStreamID = GC_ERROR (*)(DEV_HANDLE, std::uint32_t, char*, std::size_t*);
using PDevOpenDataStream = GC_ERROR (*)(DEV_HANDLE, const char*, DS_HANDLE*);
using PDevClose = GC_ERROR (*)(DEV_HANDLE);
using PDSAnnounceBuffer = GC_ERROR (*)(DS_HANDLE, void*, std::size_t, void*, BUFFER_HANDLE*);
using PDSStartAcquisition = GC_ERROR (*)(DS_HANDLE, ACQ_START_FLAGS, std::uint64_t);
using PDSStopAcquisition = GC_ERROR (*)(DS_HANDLE, ACQ_STOP_FLAGS);
using PDSClose = GC_ERROR (*)(DS_HANDLE);
using PDSQueueBuffer = GC_ERROR (*)(DS_HANDLE, BUFFER_HANDLE);
using PGCGetPortURLInfo = GC_ERROR (*)(PORT_HANDLE, std::uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, std::size_t*);
}

}  // namespace gentl
