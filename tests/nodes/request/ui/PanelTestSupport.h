/*
 * Gathers the includes the panel tests share and adds an observer that counts property changes and
 * can hand each changed property to a callback.
 */
#pragma once

#include "graph/Project.h"
#include "graph/Property.h"
#include "panels/InspectableController.h"
#include "panels/PanelRegistry.h"
#include "tests/panels/ShowPanel.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace ulvo::test {

struct CountingObserver : PropertyChangeObserver
{
    int calls = 0;
    std::function<void(PropertyProtocol &)> onChange;
    void propertyDidChange(PropertyProtocol &property) override
    {
        // Counted first, so the callback already sees the new total.
        ++calls;
        if (onChange)
            onChange(property);
    }
};

} // namespace ulvo::test
