// The edit that registers a reader: the driver's property list as text in, the text with
// one new first entry in each configured array out. No XML parsing: plain substring search.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/SplicedText.h"

/// One array to extend: the key under which it stands in the list and the value to add.
struct ArrayEntry {
    std::string name;
    std::string value;
};

/// `value` as character data of the list: '&' as "&amp;" and '<' as "&lt;".
std::string EscapeXmlText(const std::string& value);

/// True when every entry's "<string>value</string>" stands in `text`, each at or behind
/// the previous one found. In verbose mode every entry is searched and every hit logged;
/// otherwise the search ends at the first miss, which changes neither answer nor output.
bool IsAlreadyUpdated(std::string_view text, const std::vector<ArrayEntry>& entries);

/// `text` with each value, in list order, put in front of the first "<string>" behind the
/// first occurrence of its name, taking over that entry's indentation. Each search sees the
/// earlier insertions. Throws yel::Exception "Tree[x] not found", "<string>[x] not found"
/// (also when the array closes before its first entry) or "</array>[x] not found".
std::string InsertEntries(std::string_view text, const std::vector<ArrayEntry>& entries);
/// As above, into `text` in place, so that the caller can write it out piece by piece.
void InsertEntries(SplicedText& text, const std::vector<ArrayEntry>& entries);
