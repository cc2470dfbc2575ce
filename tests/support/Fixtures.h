// The fixtures that several suites share: a small driver list and the configuration that
// registers one reader in it.
#pragma once

#include <string>

namespace testkit {

/// A small driver list in the driver's layout: two readers in each of the arrays
/// ifdVendorID, ifdProductID and ifdFriendlyName, the second name holding an escaped '&'.
const std::string& SmallDriverList();

/// SmallDriverList with `vendor`, `product` and `name`, as stored text (escaped), put in
/// front of the entries of ifdVendorID, ifdProductID and ifdFriendlyName, as an update puts them.
std::string SmallDriverListWith(const std::string& vendor, const std::string& product,
                                const std::string& name);

/// A configuration that registers the reader `friendlyName` of vendor `vendor` and product
/// `product` in the arrays ifdVendorID, ifdProductID and ifdFriendlyName of the list `fileName`.
std::string ReaderConfig(const std::string& fileName, const std::string& friendlyName,
                         const std::string& vendor = "0x2B7D", const std::string& product = "0x0101");

}  // namespace testkit
