// One answer for every lookup that can fail: what it found, that there is none, or that it could not tell. "Could not
// tell" is logged where the lookup failed, and is never taken for "none": a backup or a restore that met it fails.
#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

namespace confbkp {

/// For a question that has no value to give, Answer<> answers yes (found), no (absent), or could not tell.
template <class T = std::monostate>
class [[nodiscard]] Answer {
public:
    static Answer found(T value = T()) { return Answer(std::move(value)); }
    static Answer absent() { return Answer(State::Absent); }
    static Answer unknown() { return Answer(State::Unknown); }
    /// Yes or no, for a question that was answered.
    static Answer of(bool isFound) { return isFound ? found() : absent(); }

    [[nodiscard]] bool isFound() const { return _value.has_value(); }
    [[nodiscard]] bool isAbsent() const { return _state == State::Absent; }
    [[nodiscard]] bool isUnknown() const { return _state == State::Unknown; }
    [[nodiscard]] bool isKnown() const { return !isUnknown(); }

    /// Only for an answer that found something.
    const T& operator*() const& {
        assert(isFound());
        return *_value;
    }
    T&& operator*() && {
        assert(isFound());
        return std::move(*_value);
    }
    const T* operator->() const {
        assert(isFound());
        return &*_value;
    }
    /// What was found, or fallback for an answer that found nothing.
    T valueOr(T fallback) const { return _value.value_or(std::move(fallback)); }

    /// The same answer about something else: what was found becomes convert(value).
    template <class Convert>
    auto transform(Convert&& convert) const -> Answer<decltype(convert(std::declval<const T&>()))> {
        using Other = Answer<decltype(convert(std::declval<const T&>()))>;
        return isFound() ? Other::found(convert(*_value)) : isAbsent() ? Other::absent() : Other::unknown();
    }

private:
    enum class State { Found, Absent, Unknown };

    explicit Answer(T value) : _state(State::Found), _value(std::move(value)) {}
    explicit Answer(State state) : _state(state) {}

    State _state;
    std::optional<T> _value;
};

}  // namespace confbkp
