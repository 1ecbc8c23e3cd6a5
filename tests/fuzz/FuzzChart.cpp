#include <string_view>
#include <vector>

#include "FuzzTarget.h"
#include "tools/chart/Chart.h"

// The chart compiler: any text is parsed, and a chart it accepts becomes a scene.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    chart::Chart c;
    std::vector<chart::Diagnostic> errors;
    if (chart::Parse(text, c, errors)) {
        (void)chart::BuildScene(c, "Level_Fuzz").dump();
        (void)chart::Count(c);
    } else {
        for (const chart::Diagnostic& d : errors) (void)chart::Format("fuzz.chart", d);
    }
    return 0;
}
