// The Windows Runtime interfaces that text recognition calls, declared up to the last method
// used, in vtable order. Methods never called keep their place as placeholders. The toolchain
// declares none of these.
#pragma once

#include <windows.h>

#include <cstdint>

// Objects behind these are released, never deleted through them: no virtual destructors, which
// would shift every slot.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace zn::platform::winrt {

// A runtime string; only the runtime's string functions look inside.
struct HStringHeader;
using HString = HStringHeader*;

enum class AsyncStatus : std::int32_t { started = 0, completed = 1, canceled = 2, error = 3 };

inline constexpr std::int32_t BITMAP_PIXEL_FORMAT_BGRA8 = 87;

struct Inspectable : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, GUID** iids) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HString* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(int* level) = 0;
};

// Only passed on: Windows.Globalization.Language, SoftwareBitmap and the writer's buffer.
struct ILanguage : Inspectable {};
struct ISoftwareBitmap : Inspectable {};
struct IBuffer : Inspectable {};

struct ILanguageFactory : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateLanguage(HString tag, ILanguage** language) = 0;
};

struct IOcrResult : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Lines(void** lines) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TextAngle(void** angle) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Text(HString* text) = 0;
};

struct IAsyncOperationOcrResult;

// Derives from IUnknown alone, as every delegate does.
struct IAsyncOperationCompletedHandlerOcrResult : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperationOcrResult* operation,
                                           AsyncStatus status) = 0;
};

struct IAsyncOperationOcrResult : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE
  put_Completed(IAsyncOperationCompletedHandlerOcrResult* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_Completed(IAsyncOperationCompletedHandlerOcrResult** handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults(IOcrResult** result) = 0;
};

struct IAsyncInfo : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Id(std::uint32_t* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* code) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
};

struct IOcrEngine : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE RecognizeAsync(ISoftwareBitmap* bitmap,
                                                   IAsyncOperationOcrResult** operation) = 0;
};

struct IOcrEngineStatics : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE get_MaxImageDimension(std::uint32_t* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AvailableRecognizerLanguages(void** languages) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsLanguageSupported(ILanguage* language, BOOLEAN* yes) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryCreateFromLanguage(ILanguage* language,
                                                          IOcrEngine** engine) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryCreateFromUserProfileLanguages(IOcrEngine** engine) = 0;
};

struct ISoftwareBitmapStatics : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE Copy(ISoftwareBitmap* source, ISoftwareBitmap** copy) = 0;
  virtual HRESULT STDMETHODCALLTYPE Convert(ISoftwareBitmap* source, std::int32_t format,
                                            ISoftwareBitmap** copy) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConvertWithAlpha(ISoftwareBitmap* source, std::int32_t format,
                                                     std::int32_t alpha,
                                                     ISoftwareBitmap** copy) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateCopyFromBuffer(IBuffer* source, std::int32_t format,
                                                         std::int32_t width, std::int32_t height,
                                                         ISoftwareBitmap** bitmap) = 0;
};

struct IDataWriter : Inspectable {
  virtual HRESULT STDMETHODCALLTYPE get_UnstoredBufferLength(std::uint32_t* length) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UnicodeEncoding(std::int32_t* encoding) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UnicodeEncoding(std::int32_t encoding) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ByteOrder(std::int32_t* order) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ByteOrder(std::int32_t order) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteByte(std::uint8_t value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteBytes(std::uint32_t count, const std::uint8_t* bytes) = 0;
  // WriteBuffer to FlushAsync.
  virtual HRESULT STDMETHODCALLTYPE slot_13() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_14() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_15() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_16() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_17() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_18() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_19() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_20() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_21() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_22() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_23() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_24() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_25() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_26() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_27() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_28() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_29() = 0;
  virtual HRESULT STDMETHODCALLTYPE slot_30() = 0;
  virtual HRESULT STDMETHODCALLTYPE DetachBuffer(IBuffer** buffer) = 0;
};

inline constexpr GUID IID_ILANGUAGE_FACTORY = {
    0x9b0252ac, 0x0c27, 0x44f8, {0xb7, 0x92, 0x97, 0x93, 0xfb, 0x66, 0xc6, 0x3e}};
inline constexpr GUID IID_IOCR_ENGINE_STATICS = {
    0x5bffa85a, 0x3384, 0x3540, {0x99, 0x40, 0x69, 0x91, 0x20, 0xd4, 0x28, 0xa8}};
inline constexpr GUID IID_IOCR_ENGINE = {
    0x5a14bc41, 0x5b76, 0x3140, {0xb6, 0x80, 0x88, 0x25, 0x56, 0x26, 0x83, 0xac}};
inline constexpr GUID IID_IOCR_RESULT = {
    0x9bd235b2, 0x175b, 0x3d6a, {0x92, 0xe2, 0x38, 0x8c, 0x20, 0x6e, 0x2f, 0x63}};
inline constexpr GUID IID_ISOFTWARE_BITMAP_STATICS = {
    0xdf0385db, 0x672f, 0x4a9d, {0x80, 0x6e, 0xc2, 0x44, 0x2f, 0x34, 0x3e, 0x86}};
inline constexpr GUID IID_IDATA_WRITER = {
    0x64b89265, 0xd341, 0x4922, {0xb3, 0x8a, 0xdd, 0x4a, 0xf8, 0x80, 0x8c, 0x4e}};
inline constexpr GUID IID_IASYNC_INFO = {
    0x00000036, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Parameterised over OcrResult; derived from their signatures.
inline constexpr GUID IID_IASYNC_OPERATION_OCR_RESULT = {
    0xc7d7118e, 0xae36, 0x59c0, {0xac, 0x76, 0x7b, 0xad, 0xee, 0x71, 0x1c, 0x8b}};
inline constexpr GUID IID_ASYNC_OPERATION_COMPLETED_HANDLER_OCR_RESULT = {
    0x989c1371, 0x444a, 0x5e7e, {0xb1, 0x97, 0x9e, 0xaa, 0xf9, 0xd2, 0x82, 0x9a}};

}  // namespace zn::platform::winrt

#pragma GCC diagnostic pop
