#pragma once
// The tests' access to the adapter's fault injection, kept out of its public interface: any named
// operation made to fail with a chosen result code, and the calls of each counted.

#include "platform/DxAdapter.h"

namespace platform {

class DxAdapterFaults {
public:
    explicit DxAdapterFaults(DxAdapter& adapter) : adapter_(adapter) {}

    // After succeedFirst more calls that run as usual, every call of the operation returns code.
    void Inject(Operation operation, HRESULT code, int succeedFirst = 0)
    {
        adapter_.faults_[Index(operation)] = DxAdapter::Fault{code, CallCount(operation) + succeedFirst};
    }
    // Every operation runs as usual again.
    void Clear() { adapter_.faults_.fill(DxAdapter::Fault{}); }
    // The operation's calls so far, failed ones included.
    int CallCount(Operation operation) const { return adapter_.calls_[Index(operation)]; }

private:
    static std::size_t Index(Operation operation) { return static_cast<std::size_t>(operation); }

    DxAdapter& adapter_;
};

} // namespace platform
