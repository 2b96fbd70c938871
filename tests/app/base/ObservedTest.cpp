// Observed properties and the subscriptions that end their observers. This
// executable replaces the global allocation functions to count allocations.
#include "app/base/Observed.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Only the owner's ObservedValue writes: a holder of the Observed it hands out
// cannot assign, set or make one.
static_assert(!std::is_assignable_v<caldrix::Observed<int> &, int>);
static_assert(!std::is_default_constructible_v<caldrix::Observed<int>>);
// The counterpart that must hold, showing that the checks above fail for the type and not for the
// way they are written.
static_assert(std::is_assignable_v<caldrix::ObservedValue<int> &, int>);
// True when set(1) compiles on a T; a missing or inaccessible set makes it false instead of an
// error.
template <class T>
concept settable = requires(T &property) {
    property.set(1);
};
static_assert(!settable<caldrix::Observed<int>> && settable<caldrix::ObservedValue<int>>);

// Atomic because any thread may allocate. It is initialized at compile time, so allocations made
// before main find it ready. Direct malloc calls are not counted.
std::atomic<long> allocations{0};

// The single place where the forms of new below get memory and are counted. It returns null on
// failure and leaves it to the caller to throw or pass the null on. Either branch gives memory
// that std::free can release, which is why the forms of delete are all alike.
void *allocate(std::size_t size, std::size_t alignment = alignof(std::max_align_t)) {
    ++allocations;
    // malloc(0) may return null, which would look like a failure, while new must give a real
    // pointer even for zero bytes.
    size = size == 0 ? 1 : size;
    // aligned_alloc wants a multiple of the alignment, so the size is rounded up: 40 bytes at
    // alignment 32 become 71 / 32 * 32 = 64.
    void *memory = alignment <= alignof(std::max_align_t)
                       ? std::malloc(size)
                       : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    return memory;
}

} // namespace

// Every replaceable form, so each allocation meets its own release.
void *operator new(std::size_t size) {
    if (void *memory = allocate(size))
        return memory;
    // This form may not return null, so failure has to be thrown.
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
    // Forwards instead of calling allocate itself as well, so an array counts once.
    return operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    // Null is this form's way to report failure; throwing out of a noexcept function would end the
    // program.
    return allocate(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return allocate(size);
}
// Chosen by the compiler for types aligned more strictly than plain new guarantees.
void *operator new(std::size_t size, std::align_val_t alignment) {
    if (void *memory = allocate(size, static_cast<std::size_t>(alignment)))
        return memory;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
// free ignores null, as delete must.
void operator delete(void *memory) noexcept {
    std::free(memory);
}
void operator delete[](void *memory) noexcept {
    std::free(memory);
}
// The size is only a hint from the compiler; free does not need it.
void operator delete(void *memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void *memory, std::size_t) noexcept {
    std::free(memory);
}
// Called when a constructor throws inside a nothrow new expression.
void operator delete(void *memory, const std::nothrow_t &) noexcept {
    std::free(memory);
}
void operator delete[](void *memory, const std::nothrow_t &) noexcept {
    std::free(memory);
}
void operator delete(void *memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void *memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void *memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void *memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void *memory, std::align_val_t, const std::nothrow_t &) noexcept {
    std::free(memory);
}
void operator delete[](void *memory, std::align_val_t, const std::nothrow_t &) noexcept {
    std::free(memory);
}

namespace caldrix {
namespace {

// Who was called, in order, at each change.
struct Calls {
    std::vector<std::string> names;
    void operator()(const std::string &name) { names.push_back(name); }
};

// Each way of ending a handle must silence its observer and leave the other alone: the first
// change calls both, the second only "staying".
TEST(Observed, SubscriptionsEndTheirObservers) {
    struct Case {
        const char *name;
        std::function<void(Subscription &)> end;
    };
    // In the first case the move hands the observer to a local handle, which ends it on leaving
    // the lambda.
    const Case cases[] = {
        {"destroyed", [](Subscription &handle) { Subscription gone = std::move(handle); }},
        {"reset", [](Subscription &handle) { handle.reset(); }},
        {"moved over", [](Subscription &handle) { handle = Subscription(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ObservedValue<int> value;
        Calls calls;
        Subscription ending = value.observe([&] { calls("ending"); });
        Subscription staying = value.observe([&] { calls("staying"); });
        value = 1;
        c.end(ending);
        value = 2;
        EXPECT_EQ(calls.names, (std::vector<std::string>{"ending", "staying", "staying"}));
        ending.reset(); // a second end is harmless
    }
}

// Handles that were moved from are still destroyed at the end of the test, and one of them is
// assigned over; neither may end the observer that moved on.
TEST(Observed, MovingAHandleKeepsItsObserverAndAssigningOverOneEndsTheOldOne) {
    ObservedValue<int> value;
    Calls calls;
    Subscription first = value.observe([&] { calls("first"); });
    Subscription second = value.observe([&] { calls("second"); });
    Subscription moved = std::move(first);
    value = 1;
    second = std::move(moved); // ends "second", keeps "first"
    value = 2;
    EXPECT_EQ(calls.names, (std::vector<std::string>{"first", "second", "first"}));
}

TEST(Observed, ChangesDuringDeliveryFollowTheOrderOfTheirStart) {
    struct Case {
        const char *name;
        // Sets up three observers a, b, c of value (and others of other) and
        // returns what the first change calls, then the second.
        std::vector<std::string> first, second;
        // Observers made here outlive the call. Their captures stay valid because the parameters
        // are references to objects of the loop below. Handles are pushed in observer order, so
        // handles[0] belongs to the first observer.
        std::function<void(ObservedValue<int> &, ObservedValue<int> &, Calls &, std::vector<Subscription> &)> setUp;
    };
    const std::vector<Case> cases = {
        {"an observer ends itself",
         {"a", "b", "c"},
         {"b", "c"},
         [](ObservedValue<int> &value, ObservedValue<int> &, Calls &calls, std::vector<Subscription> &handles) {
             handles.push_back(value.observe([&calls, &handles] {
                 calls("a");
                 // Ends the observer while it is running; the rest of the same delivery must still
                 // reach b and c.
                 handles[0].reset();
             }));
             handles.push_back(value.observe([&] { calls("b"); }));
             handles.push_back(value.observe([&] { calls("c"); }));
         }},
        {"an observer ends a later one",
         {"a", "b"},
         {"a", "b"},
         [](ObservedValue<int> &value, ObservedValue<int> &, Calls &calls, std::vector<Subscription> &handles) {
             handles.push_back(value.observe([&calls, &handles] {
                 calls("a");
                 // c is ended before its turn, so even the first change must not call it.
                 handles[2].reset();
             }));
             handles.push_back(value.observe([&] { calls("b"); }));
             handles.push_back(value.observe([&] { calls("c"); }));
         }},
        {"an observer adds one, called from the next change on",
         {"a"},
         {"a", "new"},
         [](ObservedValue<int> &value, ObservedValue<int> &, Calls &calls, std::vector<Subscription> &handles) {
             // Room made beforehand, so the push_back during a delivery does not move the handles.
             handles.reserve(4);
             handles.push_back(value.observe([&calls, &handles, &value] {
                 calls("a");
                 // Only the first delivery adds an observer; without the check every change would
                 // add one more.
                 if (handles.size() == 1)
                     handles.push_back(value.observe([&] { calls("new"); }));
             }));
         }},
        {"an observer sets the same property: the inner change delivers first",
         {"a:1", "a:7", "b:7", "b:7"},
         {"a:2", "b:2"},
         [](ObservedValue<int> &value, ObservedValue<int> &, Calls &calls, std::vector<Subscription> &handles) {
             handles.push_back(value.observe([&] {
                 // Setting 1 calls a with 1, which sets 7. The inner delivery calls a and b with
                 // 7, then the outer one goes on to b, which reads the current value and so
                 // reports 7 again, not 1.
                 calls("a:" + std::to_string(value.get()));
                 // Stops the nesting: at 7 the observer sets nothing.
                 if (value.get() == 1)
                     value = 7;
             }));
             handles.push_back(value.observe([&] { calls("b:" + std::to_string(value.get())); }));
         }},
        {"another property's observer ends a later observer of this one",
         {"a", "other"},
         {"a", "other"},
         [](ObservedValue<int> &value, ObservedValue<int> &other, Calls &calls, std::vector<Subscription> &handles) {
             handles.push_back(value.observe([&] {
                 calls("a");
                 // Adding one makes each assignment a real change; setting an equal value would
                 // notify nobody.
                 other = other.get() + 1;
             }));
             handles.push_back(value.observe([&] { calls("b"); }));
             handles.push_back(other.observe([&calls, &handles] {
                 calls("other");
                 // Runs inside the delivery of value, between a and b, so b is gone when its turn
                 // comes.
                 handles[1].reset();
             }));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ObservedValue<int> value, other;
        Calls calls;
        // Declared last and so destroyed first, while the properties and the call log still exist.
        std::vector<Subscription> handles;
        c.setUp(value, other, calls, handles);
        value = 1;
        EXPECT_EQ(calls.names, c.first);
        // The second list covers the second change alone.
        calls.names.clear();
        value = 2;
        EXPECT_EQ(calls.names, c.second);
    }
}

TEST(Observed, AHandleMayOutliveItsStore) {
    Subscription handle;
    {
        // On the heap and owned by this block, so the property is destroyed at its end while the
        // handle lives on.
        auto value = std::make_unique<ObservedValue<std::string>>();
        handle = value->observe([] {});
        *value = "changed";
    }
    handle.reset(); // the list is gone: nothing to end, nothing touched
    // Nothing to compare: getting here without a crash is the result.
    SUCCEED();
}

// The assignment is still at work when its observer destroys the property, so after the call it
// must not touch the property's members. The null pointer at the end shows that the observer ran.
TEST(Observed, AnObserverMayDestroyTheStoreWhileItIsCalled) {
    auto value = std::make_unique<ObservedValue<int>>();
    Subscription handle = value->observe([&] { value.reset(); });
    *value = 1;
    EXPECT_EQ(value, nullptr);
}

// Both start at 0. Assigning 0 is no change for the plain value but notifies for the record, and 3
// notifies for both, giving 1 and 2 calls.
TEST(Observed, RecordValuesNotifyOnEveryAssignmentPlainValuesOnChange) {
    ObservedValue<int> plain;
    ObservedValue<int, true> record;
    int plainCalls = 0, recordCalls = 0;
    Subscription watchPlain = plain.observe([&] { ++plainCalls; });
    Subscription watchRecord = record.observe([&] { ++recordCalls; });
    plain = 0;
    record = 0;
    plain = 3;
    record = 3;
    EXPECT_EQ(plainCalls, 1);
    EXPECT_EQ(recordCalls, 2);
}

TEST(Observed, AChangeWithoutObserversAllocatesNothing) {
    ObservedValue<int> value;
    ObservedValue<double, true> record;
    // Read after both properties exist, so whatever making them allocates is left out.
    long before = allocations;
    for (int change = 0; change < 1'000'000; ++change) {
        value = change;
        record = change;
    }
    EXPECT_EQ(allocations - before, 0);
    Subscription handle = value.observe([] {});
    handle.reset();
    // Observing may allocate, so the count starts afresh once the handle has ended.
    before = allocations;
    // Runs from -1 to -1000, each different from the value before it, including the 999,999 left
    // by the first loop, so every assignment is a real change.
    for (int change = 0; change < 1'000; ++change)
        value = -change - 1;
    EXPECT_EQ(allocations - before, 0) << "nor once its last observer has gone";
}

} // namespace
} // namespace caldrix
