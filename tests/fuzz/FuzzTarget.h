#pragma once
#include <cstddef>
#include <cstdint>

// Every fuzz target defines this one entry, as libFuzzer calls it. With clang and libFuzzer it
// is driven by libFuzzer; otherwise FuzzDriver.cpp runs the seed corpus and random changes of
// it for a given time. An input must never crash, hang or leak; a refusal is a normal answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
