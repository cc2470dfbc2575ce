// The configuration readers beside Boost's INI reader of the same 100,000 lines: the file
// reader of yel::FileConfig against read_ini of the same file, and Parse against read_ini
// of the same bytes in memory, each with the names in order and shuffled. Every iteration
// builds a whole map and drops it again.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "bench/Comparison.h"
#include "yel/FileConfig.h"
#include "yel/Properties.h"

namespace {

constexpr int cLines = 100000;

/// The order of the names in the text: as the lines run, or shuffled, which is what a map
/// built one name at a time finds hardest.
enum class ENameOrder { InOrder, Shuffled };

/// Properties with a comment line every tenth line; every name is unique, as an INI
/// reader requires.
std::string ConfigText(ENameOrder order) {
    std::vector<int> names(cLines + 1);
    std::iota(names.begin(), names.end(), 0);
    if (order == ENameOrder::Shuffled) {
        std::mt19937 random(12345);
        std::shuffle(names.begin() + 1, names.end(), random);
    }
    std::string text;
    char line[96];
    for (int number = 1; number <= cLines; ++number) {
        if (number % 10 == 1) {
            std::snprintf(line, sizeof line, "# group %d of the reader settings\n", number / 10);
        } else {
            std::snprintf(line, sizeof line, "Reader%06d_Setting = value %d for the reader list\n",
                          names[number], number);
        }
        text += line;
    }
    return text;
}

/// The configuration text in a temporary file, removed at exit.
class ConfigFile {
public:
    explicit ConfigFile(ENameOrder order) {
        char name[] = "/tmp/harlowmere-bench-XXXXXX";
        const int descriptor = mkstemp(name);
        if (descriptor < 0) std::abort();
        path_ = name;
        const std::string text = ConfigText(order);
        if (write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
        close(descriptor);
    }
    ~ConfigFile() { unlink(path_.c_str()); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

const ConfigFile& File(ENameOrder order) {
    static const ConfigFile inOrder(ENameOrder::InOrder);
    static const ConfigFile shuffled(ENameOrder::Shuffled);
    return order == ENameOrder::InOrder ? inOrder : shuffled;
}

void Account(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * cLines); }

void BM_FileConfigRead(benchmark::State& state, ENameOrder order) {
    const std::string& path = File(order).Path();
    for (auto _ : state) {
        yel::FileConfig config(path, false);
        benchmark::DoNotOptimize(config.Get("Reader000002_Setting"));
    }
    Account(state);
}

void BM_BoostReadIniFile(benchmark::State& state, ENameOrder order) {
    const std::string& path = File(order).Path();
    for (auto _ : state) {
        boost::property_tree::ptree tree;
        boost::property_tree::ini_parser::read_ini(path, tree);
        benchmark::DoNotOptimize(tree.get<std::string>("Reader000002_Setting", ""));
    }
    Account(state);
}

void BM_Parse(benchmark::State& state, ENameOrder order) {
    const std::string text = ConfigText(order);
    for (auto _ : state) {
        yel::Properties properties;
        properties.Parse(text);
        benchmark::DoNotOptimize(properties.Get("Reader000002_Setting"));
    }
    Account(state);
}

void BM_BoostReadIniText(benchmark::State& state, ENameOrder order) {
    const std::string text = ConfigText(order);
    for (auto _ : state) {
        // The ordinary way to hand text in memory to read_ini, and the faster one for it: a
        // stream buffer over the text itself spares the copy but made the reference slower
        // on glibc, where the large copy lets the allocator merge the blocks of the tree
        // dropped before, as our readers do with a large buffer of their own.
        std::istringstream stream(text);
        boost::property_tree::ptree tree;
        boost::property_tree::ini_parser::read_ini(stream, tree);
        benchmark::DoNotOptimize(tree.get<std::string>("Reader000002_Setting", ""));
    }
    Account(state);
}

BENCHMARK_CAPTURE(BM_FileConfigRead, in_order, ENameOrder::InOrder)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoostReadIniFile, in_order, ENameOrder::InOrder)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileConfigRead, shuffled, ENameOrder::Shuffled)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoostReadIniFile, shuffled, ENameOrder::Shuffled)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Parse, in_order, ENameOrder::InOrder)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoostReadIniText, in_order, ENameOrder::InOrder)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Parse, shuffled, ENameOrder::Shuffled)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoostReadIniText, shuffled, ENameOrder::Shuffled)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const int cRows =
    AddComparison({"FileConfig read, 100,000 lines", "BM_FileConfigRead/in_order",
                   "BM_BoostReadIniFile/in_order", 2.0}) +
    AddComparison({"FileConfig read, shuffled names", "BM_FileConfigRead/shuffled",
                   "BM_BoostReadIniFile/shuffled", 2.0}) +
    AddComparison({"Parse, 100,000 lines", "BM_Parse/in_order", "BM_BoostReadIniText/in_order", 2.0}) +
    AddComparison({"Parse, shuffled names", "BM_Parse/shuffled", "BM_BoostReadIniText/shuffled", 2.0});

}  // namespace
