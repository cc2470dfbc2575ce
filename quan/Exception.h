// Result codes of the quan routines and the exception that carries one.
#pragma once

#include <exception>
#include <string>

/// A result code: 0 is success, every other value a failure. The values are those of the
/// Windows system error codes and HRESULTs of the same meaning.
typedef unsigned long TResult;
static_assert(sizeof(TResult) == 8, "TResult is an unsigned 64-bit integer");

namespace quan {

constexpr TResult SUCCESS = 0x0;
constexpr TResult ERROR_FILE_NOT_FOUND = 0x2;
constexpr TResult ERROR_DATA = 0xD;
constexpr TResult ERROR_WRITE = 0x1D;
constexpr TResult ERROR_READ = 0x1E;
constexpr TResult ERROR_PASSWORD = 0x56;
constexpr TResult ERROR_PARAM = 0x57;
constexpr TResult ERROR_FILE_OPEN = 0x6E;
constexpr TResult ERROR_SIZE = 0x7A;
constexpr TResult NO_UNICODE_TRANSLATION = 0x459;
constexpr TResult ERROR_IO = 0x45D;
constexpr TResult INVALID_COMMAND_LINE = 0x667;
constexpr TResult ERROR_NOT_IMPLEMENTED = 0x80004001;
constexpr TResult ERROR_MEM = 0x8009000E;
constexpr TResult ERROR_ITEM_NOT_FOUND = 0x80090011;
constexpr TResult ERROR_INTERNAL = 0x80090020;

/// A failure reported by a result code. Code above the quan routines throws it when a
/// routine returns a non-zero code, and so do constructors that cannot return one.
class Exception : public std::exception {
public:
    /// Carries `code`; the text is the code's mnemonic, or "Unknown error".
    explicit Exception(TResult code);
    /// Carries `code` with a text of the caller's; `text` must not be null.
    Exception(TResult code, const char* text);
    ~Exception() override;

    /// The text given at construction. Never throws.
    const char* what() const noexcept override;
    /// The wide-character message. When there is none (the constructors set none), a static
    /// empty string that stays valid after the exception is gone; never a null pointer.
    virtual const wchar_t* whatW() const noexcept;

    /// The mnemonic of `code`, or "Unknown error" for a code without one.
    static std::string GetResultString(TResult code);
    /// "Unknown error (0x" + at least eight lower-case hex digits + ")", for every code.
    static std::string GetResultStringA(TResult code);
    /// The mnemonic of `code`, or the empty string for a code without one.
    static std::string TResultToMnemonicStr(TResult code);

    TResult code;

private:
    std::wstring wideMessage_;
    std::string message_;
};

}  // namespace quan
