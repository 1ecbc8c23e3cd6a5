#pragma once
#include "platform/CurvedWorld.h"

// Remembers the pivot and how often it was set; never dereferences it.
class FakeCurvedWorld : public ICurvedWorld {
public:
    void SetPivot(engine::Transform* pivot) override {
        m_pivot = pivot;
        ++setCount;
    }
    engine::Transform* GetPivot() const override { return m_pivot; }

    int setCount = 0;

private:
    engine::Transform* m_pivot = nullptr;
};
