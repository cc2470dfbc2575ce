/*
 * Exercises the map in memory: storing, looking up, deleting and merging, without reading text.
 * Records are held by shared pointers, so a test can keep one from before a change and tell from
 * it whether a record was altered in place or replaced. Put checks its input and marks the map
 * modified, while PutProperty and Merge file finished records and leave that mark alone.
 */
#include "yel/Properties.h"

#include <string>
#include <type_traits>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "yel/Exception.h"

namespace yel {
namespace {

// A member-wise copy would hold the same record pointers, so a Put through the copy would also
// change the original. These checks stop the build if copying becomes possible.
static_assert(!std::is_copy_constructible<Properties>::value, "records are shared, never copied");
static_assert(!std::is_copy_assignable<Properties>::value, "records are shared, never copied");

// Opens the map and the flag to the tests.
class InspectableProperties : public Properties {
public:
    using Properties::modified;
    using Properties::properties;

    // A missing name makes at() throw, which fails the test instead of dereferencing nothing. The
    // reference is good only while some owner still holds the record.
    const Property& Record(const std::string& name) const { return *properties.at(name); }
};

// The fixed comment text is used by no Put in these tests, so it shows that a record came from
// here. The position is free to choose, which Put does not allow.
Properties::PropertyPtr MakeRecord(const std::string& name, const std::string& value,
                                   std::uint64_t position) {
    return boost::make_shared<Properties::Property>(name, value, "from other", position);
}

// An empty value is stored but read as absent: "empty" with the default "x" gives "x", just as the
// unknown name "tree" does.
TEST(PropertiesTest, GetMatchesNamesByteForByteAndTakesEmptyAsAbsent) {
    Properties map;
    map.Put("Tree", "a:b");
    map.Put("empty", "");
    EXPECT_EQ(map.Get("Tree"), "a:b");
    EXPECT_EQ(map.Get("tree"), "");
    EXPECT_EQ(map.Get("tree", "x"), "x");
    EXPECT_EQ(map.Get("empty", "x"), "x");
    EXPECT_EQ(map.Get("Tree", "x"), "a:b");
}

TEST(PropertiesTest, PutChangesValueInPlaceKeepingCommentAndPosition) {
    InspectableProperties map;
    map.Put("a", "1", "first");
    map.Put("b", "2");
    // Taken before the second Put. Had that call replaced the record, this pointer would still
    // show the value "1".
    const Properties::PropertyPtr held = map.properties.at("a");
    map.Put("a", "3", "second");
    EXPECT_EQ(held->value, "3");
    EXPECT_EQ(held->comment, "first");
    EXPECT_EQ(held->position, 1u);
    EXPECT_EQ(map.Record("b").position, 2u);
}

// Positions follow the order of the calls, not of the names: "c" gets 1 although it sorts last.
TEST(PropertiesTest, NewRecordsArePositionedAfterTheOthersAndClearStartsAgain) {
    InspectableProperties map;
    for (const char* name : {"c", "a", "b"}) {
        map.Put(name, "v");
    }
    EXPECT_EQ(map.Record("c").position, 1u);
    EXPECT_EQ(map.Record("a").position, 2u);
    EXPECT_EQ(map.Record("b").position, 3u);
    map.Clear();
    EXPECT_TRUE(map.properties.empty());
    map.Put("z", "v");
    EXPECT_EQ(map.Record("z").position, 1u);
}

TEST(PropertiesTest, OnlyPutDeleteAndClearSetModified) {
    InspectableProperties other;
    // Gives Merge a record to bring in, so that its case does not pass merely because nothing
    // happened.
    other.Put("k", "v");
    struct Case {
        const char* label;
        // A plain function pointer, so the lambdas below can capture nothing and receive both maps
        // as arguments.
        void (*change)(InspectableProperties& map, const Properties& other);
        bool modified;
    };
    // clang-format off
    const Case cases[] = {
        {"PutProperty", [](InspectableProperties& m, const Properties&) { m.PutProperty(MakeRecord("k", "v", 1)); },
         false},
        {"Merge", [](InspectableProperties& m, const Properties& o) { m.Merge(o, true); }, false},
        {"Put", [](InspectableProperties& m, const Properties&) { m.Put("k", "v"); }, true},
        {"Delete of a missing name", [](InspectableProperties& m, const Properties&) { m.Delete("none"); }, true},
        {"Clear of an empty map", [](InspectableProperties& m, const Properties&) { m.Clear(); }, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A new map for each case keeps a flag raised by one change from reaching the next.
        InspectableProperties map;
        c.change(map, other);
        EXPECT_EQ(map.modified, c.modified) << c.label;
    }
}

TEST(PropertiesTest, DeleteRemovesOnlyTheNamedRecord) {
    InspectableProperties map;
    map.Put("a", "1");
    map.Put("b", "2");
    map.Delete("a");
    // Asks the container, because Get answers the same for a missing name and an empty value.
    EXPECT_EQ(map.properties.count("a"), 0u);
    EXPECT_EQ(map.Get("b"), "2");
}

TEST(PropertiesTest, MergeWithoutOverwriteKeepsOwnNonEmptyValues) {
    InspectableProperties map;
    map.Put("kept", "mine");
    map.Put("empty", "");
    InspectableProperties other;
    // PutProperty sets positions 7 to 9. Put gave the map's own "empty" position 2, so the 8 found
    // later can only have come with the merged record.
    other.PutProperty(MakeRecord("kept", "theirs", 7));
    other.PutProperty(MakeRecord("empty", "theirs", 8));
    other.PutProperty(MakeRecord("new", "theirs", 9));

    map.Merge(other, false);
    EXPECT_EQ(map.Get("kept"), "mine");
    // Equal pointers show that the whole record was taken over, comment and position included, and
    // not just its value copied into the old one.
    EXPECT_EQ(map.properties.at("empty"), other.properties.at("empty"));
    EXPECT_EQ(map.Record("empty").comment, "from other");
    EXPECT_EQ(map.Record("empty").position, 8u);
    EXPECT_EQ(map.properties.at("new"), other.properties.at("new"));

    // With overwrite on, even a non-empty value gives way to the other map's record.
    map.Merge(other, true);
    EXPECT_EQ(map.properties.at("kept"), other.properties.at("kept"));
}

// Merging ties the maps together: Put on an existing name writes into the record, and both maps
// point to the same one. A caller who needs independent maps cannot get them through Merge.
TEST(PropertiesTest, MergedRecordsAreSharedSoPutIsSeenThroughBothMaps) {
    Properties map;
    Properties other;
    other.Put("k", "1");
    map.Merge(other, true);
    map.Put("k", "2");
    EXPECT_EQ(other.Get("k"), "2");
    other.Put("k", "3");
    EXPECT_EQ(map.Get("k"), "3");
}

// Here Merge reads and writes the same map, so filing a record under its own name must neither add
// an entry nor change the pointer.
TEST(PropertiesTest, MergeIntoItselfChangesNothing) {
    InspectableProperties map;
    map.Put("a", "1");
    const Properties::PropertyPtr held = map.properties.at("a");
    map.Merge(map, true);
    map.Merge(map, false);
    EXPECT_EQ(map.properties.size(), 1u);
    EXPECT_EQ(map.properties.at("a"), held);
}

// Unlike Put on an existing name, PutProperty swaps the pointer, so holders of the old record no
// longer see the map's changes. A null pointer is refused with an Exception.
TEST(PropertiesTest, PutPropertyReplacesRecordOfSameName) {
    InspectableProperties map;
    map.Put("k", "old");
    const Properties::PropertyPtr record = MakeRecord("k", "new", 5);
    map.PutProperty(record);
    EXPECT_EQ(map.properties.at("k"), record);
    EXPECT_THROW(map.PutProperty(Properties::PropertyPtr()), Exception);
}

TEST(PropertiesTest, PutRefusesWhatTheTextCannotCarry) {
    // The texts are std::string because some hold a zero byte, at which a C string would end;
    // those are built with an explicit length.
    struct Case {
        std::string name;
        std::string value;
        std::string comment;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {"", "v", "", "Properties: cannot store a property: its name is empty"},
        {"a=b", "v", "", "Properties: cannot store property \"a=b\": its name holds '='"},
        {"a\nb", "v", "", "Properties: cannot store property \"a\nb\": its name holds a line break"},
        {"a\rb", "v", "", "Properties: cannot store property \"a\rb\": its name holds a line break"},
        {std::string("a\0b", 3), "v", "", "Properties: cannot store a property: its name holds a zero byte"},
        {" a", "v", "", "Properties: cannot store property \" a\": its name begins or ends with white space"},
        {"a\t", "v", "", "Properties: cannot store property \"a\t\": its name begins or ends with white space"},
        {"a", "1\n2", "", "Properties: cannot store property \"a\": its value holds a line break"},
        {"a", "1\r", "", "Properties: cannot store property \"a\": its value holds a line break"},
        {"a", std::string("1\0", 2), "", "Properties: cannot store property \"a\": its value holds a zero byte"},
        {"a", "1", "x\ny", "Properties: cannot store property \"a\": its comment holds a line break"},
        {"a", "1", "\n\n", "Properties: cannot store property \"a\": its comment holds a line break"},
        {"a", "1", std::string("\0", 1), "Properties: cannot store property \"a\": its comment holds a zero byte"},
        {"a", "1", "#", "Properties: cannot store property \"a\": its comment is a lone '#'"},
    };
    // clang-format on
    for (const Case& c : cases) {
        InspectableProperties map;
        try {
            map.Put(c.name, c.value, c.comment);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const Exception& error) {
            // This compares C strings, which end at the first zero byte. The message for a name
            // with such a byte does not quote the name, so it can be compared whole.
            EXPECT_STREQ(error.what(), c.message);
        }
        // Checking comes before any change: a refused Put adds no record and does not mark the map
        // modified.
        EXPECT_TRUE(map.properties.empty()) << c.message;
        EXPECT_FALSE(map.modified) << c.message;
    }
}

// White space at the ends of a value is not kept when the text is read back, but the map
// holds it; a comment of one line feed stands for none, and a leading '#' is written so
// that it reads back.
TEST(PropertiesTest, PutTakesValuesWithWhiteSpaceAndCommentsTheTextCarries) {
    struct Case {
        const char* value;
        const char* comment;
    };
    const Case cases[] = {{" 42", ""}, {"TRUE ", ""}, {"\t", ""}, {"v", "\n"}, {"v", "#x"}};
    for (const Case& c : cases) {
        InspectableProperties map;
        map.Put("k", c.value, c.comment);
        EXPECT_EQ(map.Get("k"), c.value);
        // The map holds the comment exactly as given, even the single line feed; two line feeds
        // are refused in the test above.
        EXPECT_EQ(map.Record("k").comment, c.comment);
        EXPECT_TRUE(map.modified);
    }
}

// The comment passed for an existing name is dropped unchecked, though this one would be refused
// for a new name. The value is checked before it is written, so the failed Put leaves "2" in
// place.
TEST(PropertiesTest, PutOfExistingNameChecksOnlyTheNewValue) {
    Properties map;
    map.Put("a", "1", "kept");
    EXPECT_NO_THROW(map.Put("a", "2", "#ignored\n"));
    EXPECT_THROW(map.Put("a", "3\n"), Exception);
    EXPECT_EQ(map.Get("a"), "2");
}

}  // namespace
}  // namespace yel
