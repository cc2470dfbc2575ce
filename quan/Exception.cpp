/*
 * Turns result codes into the text an exception carries, by a linear search of one table.
 * TResultToMnemonicStr returns an empty string on a miss, and GetResultString replaces that with a
 * fallback, which the one-argument constructor stores. A code without a row in the table therefore
 * reads as unknown.
 */
#include "quan/Exception.h"

#include <cstdio>

namespace quan {

namespace {

struct Mnemonic {
    TResult code;
    const char* text;
};

constexpr Mnemonic cMnemonics[] = {
    {SUCCESS, "SUCCESS"},
    {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND"},
    {ERROR_DATA, "ERROR_DATA"},
    {ERROR_WRITE, "ERROR_WRITE"},
    {ERROR_READ, "ERROR_READ"},
    {ERROR_PASSWORD, "ERROR_PASSWORD"},
    {ERROR_PARAM, "ERROR_PARAM"},
    {ERROR_FILE_OPEN, "ERROR_FILE_OPEN"},
    {ERROR_SIZE, "ERROR_SIZE"},
    {NO_UNICODE_TRANSLATION, "NO_UNICODE_TRANSLATION"},
    {ERROR_IO, "ERROR_IO"},
    {INVALID_COMMAND_LINE, "INVALID_COMMAND_LINE"},
    {ERROR_NOT_IMPLEMENTED, "ERROR_NOT_IMPLEMENTED"},
    {ERROR_MEM, "ERROR_MEM"},
    {ERROR_ITEM_NOT_FOUND, "ERROR_ITEM_NOT_FOUND"},
    {ERROR_INTERNAL, "ERROR_INTERNAL"},
};

}  // namespace

Exception::Exception(TResult code) : code(code), message_(GetResultString(code)) {}

// Copies the text, so the caller's array need not outlive the exception.
Exception::Exception(TResult code, const char* text) : code(code), message_(text) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return message_.c_str(); }

const wchar_t* Exception::whatW() const noexcept {
    // A literal outlives every exception, so a caller may keep the pointer.
    return wideMessage_.empty() ? L"" : wideMessage_.c_str();
}

std::string Exception::GetResultString(TResult code) {
    std::string mnemonic = TResultToMnemonicStr(code);
    return mnemonic.empty() ? "Unknown error" : mnemonic;
}

std::string Exception::GetResultStringA(TResult code) {
    // The longest result needs 35 characters: 17 up to "0x", 16 digits, the parenthesis and the
    // terminator. The width of 8 is a minimum, so 2 becomes 00000002.
    char text[40];
    std::snprintf(text, sizeof text, "Unknown error (0x%08lx)", code);
    return text;
}

std::string Exception::TResultToMnemonicStr(TResult code) {
    for (const Mnemonic& entry : cMnemonics) {
        if (entry.code == code) return entry.text;
    }
    return std::string();
}

}  // namespace quan
