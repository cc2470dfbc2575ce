// The property map: records shared between maps, positions for the written text.
#include "yel/Properties.h"

#include <utility>

#include <boost/make_shared.hpp>

#include "yel/Exception.h"

namespace yel {

Properties::Property::Property(const std::string& name, const std::string& value, const std::string& comment,
                               std::uint64_t position)
    : name(name), value(value), comment(comment), position(position) {}

Properties::Properties() : modified(false), incomplete(false) {}

Properties::~Properties() noexcept(false) = default;

void Properties::Clear() {
    properties.clear();
    modified = true;
    incomplete = false;
}

void Properties::PutProperty(const PropertyPtr& record) {
    if (!record) {
        throw Exception("Properties: no record to file");
    }
    properties.insert_or_assign(record->name, record);
}

void Properties::FileReadRecord(PropertyPtr&& record) {
    const std::string& name = record->name;
    properties.insert_or_assign(properties.end(), name, std::move(record));
}

void Properties::Merge(const Properties& other, bool overwrite) {
    for (const PropertyMap::value_type& entry : other.properties) {
        if (!overwrite && !Get(entry.first).empty()) {
            continue;
        }
        properties.insert_or_assign(entry.first, entry.second);
    }
}

std::string Properties::Get(const std::string& name) const {
    const PropertyMap::const_iterator found = properties.find(name);
    return found == properties.end() ? std::string() : found->second->value;
}

std::string Properties::Get(const std::string& name, const std::string& defaultValue) const {
    const PropertyMap::const_iterator found = properties.find(name);
    if (found == properties.end() || found->second->value.empty()) {
        return defaultValue;
    }
    return found->second->value;
}

void Properties::Put(const std::string& name, const std::string& value) { Put(name, value, std::string()); }

void Properties::Put(const std::string& name, const std::string& value, const std::string& comment) {
    const PropertyMap::iterator found = properties.find(name);
    if (found == properties.end()) {
        CheckProperty(name, value, comment);
        const std::uint64_t position = properties.size() + 1;
        properties.emplace(name, boost::make_shared<Property>(name, value, comment, position));
    } else {
        // The record keeps its comment, so only the new value has to fit the format.
        CheckProperty(name, value, std::string());
        found->second->value = value;
    }
    modified = true;
}

void Properties::Delete(const std::string& name) {
    properties.erase(name);
    modified = true;
}

}  // namespace yel
