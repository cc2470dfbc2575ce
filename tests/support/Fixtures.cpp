#include "tests/support/Fixtures.h"

namespace testkit {

namespace {

std::string InsertedBefore(std::string text, const std::string& first, const std::string& value) {
    const std::string entry = "\t\t<string>" + first;
    return text.replace(text.find(entry), 0, "\t\t<string>" + value + "</string>\n");
}

}  // namespace

const std::string& SmallDriverList() {
    static const std::string list =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>ifdVendorID</key>\n"
        "\t<array>\n"
        "\t\t<string>0x072F</string>\n"
        "\t\t<string>0x08E6</string>\n"
        "\t</array>\n"
        "\n"
        "\t<key>ifdProductID</key>\n"
        "\t<array>\n"
        "\t\t<string>0x90CC</string>\n"
        "\t\t<string>0x3437</string>\n"
        "\t</array>\n"
        "\n"
        "\t<key>ifdFriendlyName</key>\n"
        "\t<array>\n"
        "\t\t<string>ACME One</string>\n"
        "\t\t<string>Foo &amp; Bar</string>\n"
        "\t</array>\n"
        "</dict>\n"
        "</plist>\n";
    return list;
}

std::string SmallDriverListWith(const std::string& vendor, const std::string& product,
                                const std::string& name) {
    std::string text = InsertedBefore(SmallDriverList(), "0x072F", vendor);
    text = InsertedBefore(text, "0x90CC", product);
    return InsertedBefore(text, "ACME One", name);
}

std::string ReaderConfig(const std::string& fileName, const std::string& friendlyName,
                         const std::string& vendor, const std::string& product) {
    return "FileName=" + fileName + "\nTree=ifdVendorID:ifdProductID:ifdFriendlyName\nifdVendorID=" + vendor +
           "\nifdProductID=" + product + "\nifdFriendlyName=" + friendlyName + "\n";
}

}  // namespace testkit
