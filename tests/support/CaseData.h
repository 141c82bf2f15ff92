#pragma once
// A parameterised case's data, made when its test asks for it. A case table that holds
// the data itself builds every case's rows at start-up in every test process (and the leak
// check scans them at exit), though a process runs only some of the cases. The table holds
// a maker instead: a function without captures, so the case stays a small descriptor that
// needs no constructor at start-up.

#include <type_traits>
#include <utility>

template <typename T>
class CaseData {
public:
    constexpr CaseData() = default;  // no data: an empty T
    template <typename Make, typename = std::enable_if_t<std::is_convertible_v<Make, T (*)()>>>
    constexpr CaseData(Make make) : make_(make) {}

    T operator()() const { return make_ ? make_() : T{}; }

private:
    T (*make_)() = nullptr;
};
