// The property map: the in-memory form of a configuration, named string properties with
// comments and the positions of their lines, plus the text format's escaping routines,
// the in-memory parser and renderer, and typed getters.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <boost/shared_ptr.hpp>

namespace yel {

/// An ordered map from name to a shared record. Records are shared, never copied: a value
/// changed through Put is seen by every holder of the record. Not copyable.
class Properties {
public:
    /// One record. A name that begins with a line feed stands for a blank or comment-only
    /// line of the configuration text.
    struct Property {
        Property(const std::string& name, const std::string& value, const std::string& comment,
                 std::uint64_t position);

        std::string name;
        std::string value;
        std::string comment;
        /// 1-based position of the record's line in the written text.
        std::uint64_t position;
    };
    typedef boost::shared_ptr<Property> PropertyPtr;
    typedef std::map<std::string, PropertyPtr> PropertyMap;

    Properties();
    /// Not noexcept, so that a derived configuration may report a failed write-back.
    virtual ~Properties() noexcept(false);
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    /// Removes every record; sets `modified`.
    void Clear();
    /// Files `record` (not empty) under its own name, replacing any record of that name.
    /// Leaves `modified` alone.
    void PutProperty(const PropertyPtr& record);
    /// Files the very records of `other` here, in name order; without `overwrite`, a name
    /// with a non-empty value here keeps its own record. Leaves `modified` alone.
    void Merge(const Properties& other, bool overwrite);
    /// The value of `name`, or the empty string.
    std::string Get(const std::string& name) const;
    /// The value of `name` when present and not empty, otherwise `defaultValue`.
    std::string Get(const std::string& name, const std::string& defaultValue) const;
    /// Creates the property (next position, empty comment) or changes its value in place.
    /// Sets `modified`. Throws yel::Exception for a record the text format cannot carry.
    void Put(const std::string& name, const std::string& value);
    /// As Put(name, value); `comment` is used only when the record is created.
    void Put(const std::string& name, const std::string& value, const std::string& comment);
    /// Removes the record of `name` if any; sets `modified` in every case.
    void Delete(const std::string& name);

    /// Escaping of the text format: Mask doubles every '#', Preunmask turns every "##"
    /// into a carriage return, Unmask turns every carriage return into '#'.
    static void Mask(std::string& text);
    static void Unmask(std::string& text);
    static void Preunmask(std::string& text);

    /// Replaces the whole map with the records of configuration `text`. Throws
    /// yel::Exception at the first wrong line; the records before it stay, `modified` is set.
    void Parse(const std::string& text);
    /// The properties as "name=value\n" lines in name order, no comments, no escaping.
    std::string GetAsDataFile() const;

    /// Typed getters: the default for an absent or empty value; numbers may end in a size
    /// suffix (k, m, g, with or without b, any case) that scales by a power of 1024. The
    /// number is read with the stream extraction of the result type, decimal only, stopping
    /// at the first character that cannot continue it, and the product wraps in the result's
    /// width. No error is raised: text with no number gives 0; a number out of range gives
    /// the type's maximum or minimum, or for unsigned types a negative number of range
    /// magnitude wrapped around ("-1" gives the maximum).
    int GetAsInt(const std::string& name, int defaultValue) const;
    unsigned int GetAsUInt(const std::string& name, unsigned int defaultValue) const;
    unsigned long GetAsULong(const std::string& name, unsigned long defaultValue) const;
    /// "TRUE", "true", "1", "yes" or "FALSE", "false", "0", "no"; any other text throws.
    bool GetAsBool(const std::string& name, bool defaultValue) const;

protected:
    /// Turns one line of configuration text, as its reader delivered it, into its record;
    /// an empty pointer when the line is wrong data.
    static PropertyPtr InterpretLine(std::string_view line, std::uint64_t number);
    /// Files a record just read as PutProperty does. Names often come in order; such a
    /// record goes to the end of the map without a search.
    void FileReadRecord(PropertyPtr&& record);
    /// Renders one record as one line of configuration text, ending with a line feed.
    static std::string RenderLine(const Property& record);
    /// Throws yel::Exception when a property of these parts would not read back as rendered:
    /// an empty name, one holding '=', a line break or a zero byte or with white space at an
    /// end; a value with white space at an end; a line break or zero byte in the value or
    /// comment; a comment beginning with '#'.
    static void CheckProperty(const std::string& name, const std::string& value, const std::string& comment);
    /// As CheckProperty for any record; of a blank or comment-only line only the comment counts.
    static void CheckRecord(const Property& record);
    /// True for the record of a blank or comment-only line, whose name begins with a line feed.
    static bool IsLineRecord(const Property& record);

    PropertyMap properties;
    /// Set by every change through Put, Delete, Clear and Parse.
    bool modified;
    /// Set when the map holds only part of a text whose reading failed, so that a bound
    /// configuration does not write it back over the file on destruction.
    bool incomplete;
};

}  // namespace yel
