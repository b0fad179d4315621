#pragma once

#include "nodes/transform/GeneratorNode.h"

#include <QWidget>

namespace ulvo {

// The panel of one generator type, shown by the Generator node's panel under its type popup.
// It edits a copy of the node's generator and hands the whole edited copy to its owner after
// every change (generatorDidChange); the owner stores it through the node's property, so a run
// never reads a generator halfway through an edit. It knows neither the node nor the document.
class GeneratorController : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // The panel of `generator`'s type, editing a copy of it.
    static GeneratorController *make(const Generator &generator);

    // The copy as edited so far.
    virtual Generator generator() const = 0;
    // Hands over what a field still holds back (a bound typed halfway, such as a lone "-");
    // the owner calls it before a run, a save and when the panel goes.
    virtual void commitEdits() {}

protected:
    // `control` at the start of a row of its own: a grid row holding a control of fixed width.
    static QWidget *leadingRow(QWidget *control);

signals:
    // The user changed the generator; `generator` is the whole edited copy.
    void generatorDidChange(const Generator &generator);
};

} // namespace ulvo
