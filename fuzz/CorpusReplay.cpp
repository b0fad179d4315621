// A main() for fuzz targets outside libFuzzer: it hands every file named on the command line, or
// found under a folder named there, to the target's entry point once, in name order. The test
// build links each target with it, so every seed corpus runs under the same sanitizers as the
// rest of the suite; a crash file found by scripts/fuzz replays the same way.
//   ulvo_<target>_fuzz <file or folder>...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
// Optional in a target, as under libFuzzer.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

bool collect(const std::filesystem::path &path, std::vector<std::filesystem::path> &inputs)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        inputs.push_back(path);
        return true;
    }
    if (!std::filesystem::is_directory(path, error)) {
        std::fprintf(stderr, "no such input file or folder: %s\n", path.c_str());
        return false;
    }
    std::filesystem::recursive_directory_iterator it(path, error), end;
    for (; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error))
            inputs.push_back(it->path());
    }
    if (error) {
        std::fprintf(stderr, "cannot list %s: %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

bool run(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes(std::istreambuf_iterator<char>(file), {});
    // An exactly sized heap block of its own, as libFuzzer gives, so AddressSanitizer reports
    // any read past the input's end.
    const auto data = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    std::fprintf(stderr, "Running: %s\n", path.c_str());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (!collect(argv[i], inputs))
            return 2;
    }
    // A corpus that lost its seeds must not pass as a run that found nothing.
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs (usage: %s <file or folder>...)\n", argv[0]);
        return 2;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const auto &path : inputs) {
        if (!run(path))
            return 1;
    }
    std::fprintf(stderr, "Ran %zu inputs\n", inputs.size());
    return 0;
}
