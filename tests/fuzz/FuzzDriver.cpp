/*
 * Provides main for a fuzz target and calls its entry point in the same process. The whole corpus
 * is read into memory, and the unchanged files run before any mutated ones, so they are covered
 * even with the default time of zero. A target that traps or crashes ends the process, so the
 * closing line is printed only after every input has returned.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "FuzzTarget.h"

// Runs a fuzz target without libFuzzer: every file of the corpus folders as it is, then random
// changes of them (bytes flipped, cut, repeated, spliced) until the time is up.
// Usage: fuzz_<name> [-max_total_time=SECONDS] [-seed=N] CORPUS_DIR...
namespace {

std::vector<std::string> ReadCorpus(const std::vector<std::string>& dirs) {
    std::vector<std::string> out;
    for (const std::string& d : dirs) {
        std::error_code ec;
        // With the error code, a folder that cannot be opened gives an empty range and adds no
        // files, where the other overload would throw.
        for (const auto& e : std::filesystem::recursive_directory_iterator(d, ec)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return out;
}

void Run(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string Mutate(const std::vector<std::string>& corpus, std::mt19937& rng) {
    std::string s = corpus[rng() % corpus.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < edits; ++i) {
        // An empty string has no valid index, and a modulo by its size would divide by zero. The
        // byte edits below check for empty again, while the cut and the inserts accept position 0.
        const std::size_t at = s.empty() ? 0 : rng() % s.size();
        switch (rng() % 6) {
        case 0: if (!s.empty()) s[at] = static_cast<char>(rng()); break;
        case 1: if (!s.empty()) s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8))); break;
        case 2: s.resize(at); break;
        // The substring is a separate copy of at most 63 bytes, cut short at the end of the
        // string. "abcd" at 1 with length 2 becomes "abcbcd".
        case 3: s.insert(at, s.substr(at, rng() % 64)); break;
        case 4: {
            const std::string& other = corpus[rng() % corpus.size()];
            if (!other.empty()) s.insert(at, other.substr(rng() % other.size(), rng() % 128));
            break;
        }
        default: {
            static const char* const tokens[] = {"-1", "1e308", "nan", "\xff\xff\xff\x7f", "\"", "<", "{", "]", "\0", "99999999999"};
            // The modulus must equal the number of tokens in the array.
            s.insert(at, tokens[rng() % 10]);
            break;
        }
        }
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 0;
    unsigned seed = 1;
    std::vector<std::string> dirs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The offsets 16 and 6 are the lengths of the two option prefixes. Text that is not a
        // number reads as 0.
        if (a.rfind("-max_total_time=", 0) == 0) seconds = std::atof(a.c_str() + 16);
        else if (a.rfind("-seed=", 0) == 0) seed = static_cast<unsigned>(std::strtoul(a.c_str() + 6, nullptr, 10));
        else if (!a.empty() && a[0] == '-') std::fprintf(stderr, "fuzz driver: ignoring %s\n", a.c_str());
        else dirs.push_back(a);
    }
    const std::vector<std::string> corpus = ReadCorpus(dirs);
    // Mutate takes a modulo by the corpus size, so it must not be empty from here on.
    if (corpus.empty()) {
        std::fprintf(stderr, "fuzz driver: no corpus files in the given folders\n");
        return 2;
    }
    for (const std::string& input : corpus) Run(input);
    std::mt19937 rng(seed);
    long runs = static_cast<long>(corpus.size());
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // The clock is read once per 64 inputs, so a run can pass its limit by up to one batch.
        for (int i = 0; i < 64; ++i) Run(Mutate(corpus, rng));
        runs += 64;
    }
    std::printf("fuzz driver: %ld inputs, no crash\n", runs);
    return 0;
}
