// The property map: records shared between maps, positions for the written text.
#include "yel/Properties.h"

#include <utility>

#include <boost/make_shared.hpp>

#include "yel/Exception.h"

namespace yel {

Properties::Property::Property(const std::string& name, const std::string& value, const std::string& comment,
                               std::uint64_t position)
    : name(name), value(value), comment(comment), position(position) {}

Properties::Properties() : modified(false), incomplete(false), changedSinceRead(false) {}

Properties::~Properties() noexcept(false) = default;

void Properties::Clear() {
    // Only this map's pointers go; a record that another map also holds lives on there.
    properties.clear();
    modified = true;
    changedSinceRead = true;
}

void Properties::PutProperty(const PropertyPtr& record) {
    if (!record) {
        throw Exception("Properties: no record to file");
    }
    // The map copies the name as its key, so changing the record's name afterwards would not move
    // its entry.
    properties.insert_or_assign(record->name, record);
    changedSinceRead = true;
}

void Properties::StartReading() {
    properties.clear();
    modified = true;
    incomplete = true;
    changedSinceRead = false;
}

void Properties::Merge(const Properties& other, bool overwrite) {
    for (const PropertyMap::value_type& entry : other.properties) {
        // Get returns an empty string both for an absent name and for a present but empty value,
        // so either way the record of `other` is taken: with "k" empty here and "5" there, "k"
        // becomes "5".
        if (!overwrite && !Get(entry.first).empty()) {
            continue;
        }
        // Only the pointer is filed, so the record keeps the position and comment it had in
        // `other`.
        properties.insert_or_assign(entry.first, entry.second);
        changedSinceRead = true;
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
    // An existing record keeps its comment, so only the new value has to fit the format.
    const Refusal refusal = RefusalOf(name, value, found == properties.end() ? comment : std::string());
    if (refusal.reason != nullptr) {
        // Thrown before the map or a flag is touched, so a refused Put leaves everything as it
        // was.
        throw Exception("Properties: cannot store " + refusal.subject + ": " + refusal.reason);
    }
    if (found == properties.end()) {
        // Counted before the insertion: with three records in the map, the new one gets position
        // 4.
        const std::uint64_t position = properties.size() + 1;
        properties.emplace(name, boost::make_shared<Property>(name, value, comment, position));
    } else {
        // Writing into the shared record keeps its comment and position and shows the value in
        // every map that holds it, while the flags set below belong to this map alone.
        found->second->value = value;
    }
    modified = true;
    changedSinceRead = true;
}

void Properties::Delete(const std::string& name) {
    properties.erase(name);
    modified = true;
    changedSinceRead = true;
}

}  // namespace yel
