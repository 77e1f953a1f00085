// Plain definitions of the Windows types and result codes that the camera library
// and the program exchange. Values are those of the Windows headers, so records and
// result codes stay the same on both builds.
#pragma once

#include <cstddef>
#include <cstdint>

using HRESULT = std::int32_t;
using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using WCHAR = char16_t;  // wide text is UTF-16 in every record and export

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr HRESULT MakeHresult(std::uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHresult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHresult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHresult(0x80004005u);
constexpr HRESULT E_PENDING = MakeHresult(0x8000000Au);
constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = MakeHresult(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057u);
constexpr HRESULT RPC_E_WRONG_THREAD = MakeHresult(0x8001010Eu);
constexpr HRESULT RPC_E_TIMEOUT = MakeHresult(0x8001011Fu);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Win32 error numbers used by the camera library and the program.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_CRC = 23;  // "data error": 0x80070017
constexpr DWORD ERROR_BAD_LENGTH = 24;
constexpr DWORD ERROR_GEN_FAILURE = 31;  // "device not answering": 0x8007001F
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_SEM_TIMEOUT = 121;
constexpr DWORD ERROR_BUSY = 170;           // 0x800700AA
constexpr DWORD ERROR_MORE_DATA = 234;      // 0x800700EA, "length mismatch"
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD ERROR_TIMEOUT = 1460;

constexpr HRESULT HRESULT_FROM_WIN32(DWORD err) {
  return err == 0 ? S_OK : MakeHresult((err & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}

// Named forms of the Win32-derived results the camera library returns.
constexpr HRESULT E_FILENOTFOUND = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);  // 0x80070002 malformed device path
constexpr HRESULT E_DATAERROR = HRESULT_FROM_WIN32(ERROR_CRC);                // 0x80070017
constexpr HRESULT E_DEVICENOTANSWERING = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);  // 0x8007001F
constexpr HRESULT E_DEVICEBUSY = HRESULT_FROM_WIN32(ERROR_BUSY);              // 0x800700AA
constexpr HRESULT E_LENGTHMISMATCH = HRESULT_FROM_WIN32(ERROR_MORE_DATA);     // 0x800700EA

static_assert(E_FILENOTFOUND == MakeHresult(0x80070002u));
static_assert(E_DATAERROR == MakeHresult(0x80070017u));
static_assert(E_DEVICENOTANSWERING == MakeHresult(0x8007001Fu));
static_assert(E_DEVICEBUSY == MakeHresult(0x800700AAu));
static_assert(E_LENGTHMISMATCH == MakeHresult(0x800700EAu));

// Window message numbers are WM_USER based.
constexpr UINT WM_USER = 0x0400;

// Per-thread last error, as GetLastError/SetLastError.
DWORD GetLastError();
void SetLastError(DWORD err);
