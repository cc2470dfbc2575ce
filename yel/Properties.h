// The property map: the in-memory form of a configuration, named string properties with
// comments and the positions of their lines, plus the text format's escaping routines,
// the in-memory parser and renderer, and typed getters.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    /// Sets `modified`. Throws yel::Exception ("Properties: cannot store ...") for what the
    /// text format cannot carry at all: an empty name, one holding '=', or with white space at
    /// an end; a line break or zero byte in the name, value or comment (a comment of exactly
    /// one line feed stands for none); a comment that is a lone '#'. White space at the ends
    /// of a value is kept here and written as it is, and reading the text trims it.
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
    /// Why the text format cannot carry a record: what is refused and for which reason.
    struct Refusal {
        std::string subject;
        const char* reason;
    };

    /// Turns one line of configuration text, as its reader delivered it, into its record;
    /// an empty pointer when the line is wrong data.
    static PropertyPtr InterpretLine(std::string_view line, std::uint64_t number);

    /// The lines of one text being read, interpreted as they come and kept until the reading
    /// ends or fails, then filed at once in name order. The map is then built from sorted
    /// input, and its records are made in the order it keeps them, so that building and
    /// dropping it walk memory in order whatever the order of the names in the text.
    class LineReader {
    public:
        /// Interprets one line, as its reader delivered it, with its number; false when the
        /// line is wrong data.
        bool Add(std::string_view line, std::uint64_t number);
        /// Files the records of the lines added into `map`, as PutProperty would file them
        /// one by one in line order (a repeated name keeps its last line), and forgets them.
        void FileInto(PropertyMap& map);

    private:
        struct Line {
            std::string_view name;
            std::string_view value;
            std::string_view comment;
            std::uint64_t number;
        };
        /// `size` bytes that stay in place until the lines are filed.
        char* Allocate(std::size_t size);
        std::string_view Keep(std::string_view text);

        std::vector<Line> lines_;
        std::vector<std::unique_ptr<char[]>> blocks_;
        char* free_ = nullptr;
        std::size_t left_ = 0;
    };

    /// Empties the map for a text about to be read: sets `modified`, and marks the map
    /// incomplete until the reader clears the mark on success.
    void StartReading();
    /// Renders one record as one line of configuration text, ending with a line feed. A '#'
    /// that begins the comment is written as a carriage return, which reads back as '#'.
    static std::string RenderLine(const Property& record);
    /// The shortest line that reads back as RenderLine's does: no blank before the comment
    /// mark, and a '#' written as a carriage return wherever the reader takes one for it
    /// (everywhere but at the start of the name and at the end of a value ending the line).
    static std::string RenderShortestLine(const Property& record);
    /// Why the text format cannot carry a property of these parts (see Put); the reason is
    /// null when it can.
    static Refusal RefusalOf(const std::string& name, const std::string& value, const std::string& comment);
    /// As RefusalOf for any record; of a blank or comment-only line only the comment counts.
    static Refusal RefusalOf(const Property& record);
    /// True for the record of a blank or comment-only line, whose name begins with a line feed.
    static bool IsLineRecord(const Property& record);

    PropertyMap properties;
    /// Set by every change through Put, Delete, Clear and Parse.
    bool modified;
    /// Set while the map holds only part of a text whose reading failed, so that a bound
    /// configuration does not write it back over the file on destruction.
    bool incomplete;
    /// Set by every change through Put, Delete, Clear, PutProperty and Merge since the last
    /// reading of a text began.
    bool changedSinceRead;
};

}  // namespace yel
