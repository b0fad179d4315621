#pragma once

#include "panels/GridProperties.h"

#include <QString>

#include <memory>
#include <type_traits>
#include <utility>

namespace ulvo {

class OptionHolder;
class UIPropertyHelper;

// The base of every panel that edits options, with or without a node: settings panes derive
// from it directly, node panels through DefaultGridProperties. It binds controls to option
// holders and carries the one guard every write of the panel goes through: the target is
// locked (it is held weakly), the panel is asked whether it may write (a node panel may not
// once its node has gone), the change is made and the write is reported with documentEdited().
class BoundGridProperties : public GridProperties
{
    Q_OBJECT

public:
    using GridProperties::GridProperties;
    ~BoundGridProperties() override;

    // A binder of option controls to `holder`, owned by the panel; it writes only while the
    // panel may, and each write is reported with documentEdited().
    UIPropertyHelper *bind(const std::shared_ptr<OptionHolder> &holder);

    // Applies `change` to what `target` holds and reports it, when the target is still there
    // and the panel may write. A change that returns bool reports only when it returns true
    // (it found nothing to change). Says whether a change was reported.
    template <typename Target, typename Change>
    bool write(const std::weak_ptr<Target> &target, Change &&change)
    {
        const std::shared_ptr<Target> held = target.lock();
        if (!held || !canWrite())
            return false;
        if constexpr (std::is_same_v<std::invoke_result_t<Change, Target &>, bool>) {
            if (!std::forward<Change>(change)(*held))
                return false;
        } else {
            std::forward<Change>(change)(*held);
        }
        emit documentEdited();
        return true;
    }

protected:
    // Whether the panel's controls may write now; a panel of a node that has gone may not.
    virtual bool canWrite() { return true; }
};

} // namespace ulvo
