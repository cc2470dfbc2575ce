#include "tests/support/DriverList.h"

#include <cstdio>

namespace testkit {

std::string GenerateDriverList(std::size_t readers) {
    std::string list =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "\t<key>CFBundleExecutable</key>\n\t<string>libccid.dylib</string>\n";
    const char* const arrays[] = {"ifdVendorID", "ifdProductID", "ifdFriendlyName"};
    // The longest line, a name with a 20-digit number, takes 65 bytes with its terminator.
    char entry[96];
    for (int array = 0; array < 3; ++array) {
        list += "\n\t<key>";
        list += arrays[array];
        list += "</key>\n\t<array>\n";
        for (std::size_t reader = 0; reader < readers; ++reader) {
            if (array == 0) {
                std::snprintf(entry, sizeof entry, "\t\t<string>0x%04zX</string>\n",
                              0x1000 + reader % 0xE000);
            } else if (array == 1) {
                // Wraps after 65536 readers, so reader 65537 gets 0x0001 again.
                std::snprintf(entry, sizeof entry, "\t\t<string>0x%04zX</string>\n", reader % 0x10000);
            } else {
                std::snprintf(entry, sizeof entry, "\t\t<string>Maker %zu &amp; Sons Reader</string>\n",
                              reader);
            }
            list += entry;
        }
        list += "\t</array>\n";
    }
    list += "\n\t<key>ifdEmptyArray</key>\n\t<array>\n\t</array>\n";
    list += "\n\t<key>Copyright</key>\n\t<string>Example</string>\n</dict>\n</plist>\n";
    return list;
}

}  // namespace testkit
