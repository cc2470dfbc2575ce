# Homebrew formula of Harlowmere. packaging/fill-formula.sh sets url and sha256 to the
# release tarball that `make dist` writes; install it through a tap (see README.md).
class Harlowmere < Formula
  desc "Register a smart-card reader with the CCID driver"
  homepage "https://harlowmere.example/"
  url "https://harlowmere.example/releases/harlowmere-0.0.1.1.tar.gz"
  sha256 "0000000000000000000000000000000000000000000000000000000000000000"
  license "MIT"

  depends_on "boost" => :build # header libraries only: nothing of Boost is linked
  depends_on "cmake" => :build

  def install
    system "cmake", "-S", ".", "-B", "build", "-DBUILD_TESTING=OFF", *std_cmake_args
    system "cmake", "--build", "build"
    # The tool and its manual page; the libraries and headers stay out of the keg.
    system "cmake", "--install", "build", "--component", "tool"
    system "cmake", "--install", "build", "--component", "manual"
  end

  test do
    (testpath/"Info.plist").write <<~XML
      <?xml version="1.0" encoding="UTF-8"?>
      <plist version="1.0">
      <dict>
        <key>ifdVendorID</key>
        <array>
          <string>0x072F</string>
        </array>
        <key>ifdProductID</key>
        <array>
          <string>0x90CC</string>
        </array>
        <key>ifdFriendlyName</key>
        <array>
          <string>Example Reader</string>
        </array>
      </dict>
      </plist>
    XML
    (testpath/"Harlowmere.cfg").write <<~CFG
      FileName=Info.plist
      Tree=ifdVendorID:ifdProductID:ifdFriendlyName
      ifdVendorID=0x2B7D
      ifdProductID=0x0101
      ifdFriendlyName=Test & Co Reader
    CFG

    system bin/"harlowmere", "update"
    list = (testpath/"Info.plist").read
    assert_match %r{<string>0x2B7D</string>\s*<string>0x072F</string>}, list
    assert_match %r{<string>Test &amp; Co Reader</string>\s*<string>Example Reader</string>}, list
    assert_match "Already updated", shell_output("#{bin}/harlowmere update -v")
  end
end
