#pragma once
// OneOf<Ts...>: a value that is exactly one of the listed types, for lists
// too long for std::variant. With a hundred alternatives and more, the
// standard library's variant costs tens of seconds and gigabytes of compiler
// memory in every file that merely moves one; here a move is a pointer move,
// and only the files that visit pay for the list, once per visitor.
//
// The alternative lives on the heap; copies clone it. visit() calls the
// visitor with the held alternative and, like std::visit, needs the visitor
// to accept every alternative with one result type, so the compiler checks a
// visitor for exhaustiveness and no result converts silently. A moved-from
// value holds nothing and may only be assigned to or destroyed; visiting it
// throws std::bad_variant_access.

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace ordyn_velk {

template <class... Ts>
class OneOf {
    static_assert(sizeof...(Ts) > 0);

    template <class T>
    static constexpr std::size_t find() {
        std::size_t i = 0, found = sizeof...(Ts);
        ((std::is_same_v<T, Ts> ? (found = i, ++i) : ++i), ...);
        return found;
    }

    struct Ops {
        void (*destroy)(void*);
        void* (*clone)(const void*);
        bool (*equal)(const void*, const void*);
    };
    template <class T>
    static constexpr Ops ops_for{
        [](void* p) { delete static_cast<T*>(p); },
        [](const void* p) -> void* { return new T(*static_cast<const T*>(p)); },
        [](const void* a, const void* b) {
            return *static_cast<const T*>(a) == *static_cast<const T*>(b);
        },
    };

  public:
    static constexpr std::size_t size = sizeof...(Ts);
    template <class T>
    static constexpr bool is_alternative = (std::is_same_v<T, Ts> || ...);
    template <class T>
    requires is_alternative<T>
    static constexpr std::size_t index_of = find<T>();

    template <class T, class D = std::remove_cvref_t<T>>
    requires is_alternative<D> OneOf(T&& value)  // NOLINT: implicit, like std::variant
        : index_(index_of<D>), ops_(&ops_for<D>), ptr_(new D(std::forward<T>(value))) {}

    OneOf(const OneOf& o)
        : index_(o.index_), ops_(o.ops_), ptr_(o.ptr_ ? o.ops_->clone(o.ptr_) : nullptr) {}
    OneOf(OneOf&& o) noexcept
        : index_(o.index_), ops_(o.ops_), ptr_(std::exchange(o.ptr_, nullptr)) {}
    OneOf& operator=(const OneOf& o) {
        if (this != &o) {
            OneOf copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    OneOf& operator=(OneOf&& o) noexcept {
        if (this != &o) {
            reset();
            index_ = o.index_;
            ops_ = o.ops_;
            ptr_ = std::exchange(o.ptr_, nullptr);
        }
        return *this;
    }
    ~OneOf() { reset(); }

    std::size_t index() const { return index_; }
    bool valueless() const { return ptr_ == nullptr; }
    void* data() { return ptr_; }
    const void* data() const { return ptr_; }

    friend bool operator==(const OneOf& a, const OneOf& b) {
        if (a.index_ != b.index_ || !a.ptr_ || !b.ptr_)
            return a.index_ == b.index_ && a.ptr_ == b.ptr_;
        return a.ops_->equal(a.ptr_, b.ptr_);
    }

  private:
    void reset() {
        if (ptr_) ops_->destroy(ptr_);
        ptr_ = nullptr;
    }

    std::size_t index_;
    const Ops* ops_;
    void* ptr_;
};

template <class T, class... Ts>
T* get_if(OneOf<Ts...>* v) noexcept {
    if (!v || v->index() != OneOf<Ts...>::template index_of<T>) return nullptr;
    return static_cast<T*>(v->data());
}
template <class T, class... Ts>
const T* get_if(const OneOf<Ts...>* v) noexcept {
    if (!v || v->index() != OneOf<Ts...>::template index_of<T>) return nullptr;
    return static_cast<const T*>(v->data());
}
template <class T, class... Ts>
bool holds_alternative(const OneOf<Ts...>& v) noexcept {
    return v.index() == OneOf<Ts...>::template index_of<T>;
}
template <class T, class... Ts>
T& get(OneOf<Ts...>& v) {
    if (T* p = get_if<T>(&v)) return *p;
    throw std::bad_variant_access();
}
template <class T, class... Ts>
const T& get(const OneOf<Ts...>& v) {
    if (const T* p = get_if<T>(&v)) return *p;
    throw std::bad_variant_access();
}

namespace one_of_detail {
template <class T, class R, class F>
R call(F& f, void* p) {
    return std::invoke(f, *static_cast<T*>(p));
}
template <class T, class R, class F>
R call_const(F& f, const void* p) {
    return std::invoke(f, *static_cast<const T*>(p));
}
template <class F, class... Alternatives>
using FirstResult = std::invoke_result_t<F, std::tuple_element_t<0, std::tuple<Alternatives...>>>;

// The visitor takes every alternative and gives one result type for all.
template <class F, class... Alternatives>
concept OneResult =
    (std::is_invocable_v<F, Alternatives> && ...) &&
    (std::is_same_v<FirstResult<F, Alternatives...>, std::invoke_result_t<F, Alternatives>> && ...);
}  // namespace one_of_detail

// Calls `f` with the held alternative; one jump through a table.
template <class F, class... Ts>
decltype(auto) visit(F&& f, OneOf<Ts...>& v) {
    static_assert(one_of_detail::OneResult<F&, Ts&...>,
                  "visit: the visitor must take every alternative and give one result type");
    using R = one_of_detail::FirstResult<F&, Ts&...>;
    static constexpr R (*table[])(F&, void*) = {&one_of_detail::call<Ts, R, F>...};
    if (v.valueless()) throw std::bad_variant_access();
    return table[v.index()](f, v.data());
}
template <class F, class... Ts>
decltype(auto) visit(F&& f, const OneOf<Ts...>& v) {
    static_assert(one_of_detail::OneResult<F&, const Ts&...>,
                  "visit: the visitor must take every alternative and give one result type");
    using R = one_of_detail::FirstResult<F&, const Ts&...>;
    static constexpr R (*table[])(F&, const void*) = {&one_of_detail::call_const<Ts, R, F>...};
    if (v.valueless()) throw std::bad_variant_access();
    return table[v.index()](f, v.data());
}

}  // namespace ordyn_velk
