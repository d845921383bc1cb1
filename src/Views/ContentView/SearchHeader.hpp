#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "Platform/Qt/KeptPicture.hpp"

namespace tilio {

class Scheduler;
class SearchTextField;

// The search capsule of the panel's header: a magnifier, the placeholder
// "Search Applications" while the query is empty and nothing composes, the
// search field, and a clear button while the query holds any text. A click
// anywhere on the capsule asks for the field's focus; clicks outside the
// capsule (its shadow) go on to the panel.
class SearchHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr double shadowMargin = 4;  // around the capsule, for its shadow

    SearchHeader(Scheduler& scheduler, QWidget* parent = nullptr);

    SearchTextField& field() const { return *field_; }
    std::function<void()> onTap;
    std::function<void()> onClear;

    // The raw query, the composing state and the language of the two texts.
    void update(const std::string& query, bool composing, const std::string& language);
    // The capsule within this widget.
    QRectF capsule() const;
    QRectF clearButtonFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutField();

    SearchTextField* field_;
    bool showsClearButton_ = false;
    bool showsPlaceholder_ = true;
    QString placeholder_;
    bool pressedClear_ = false;
    KeptPicture under_;                    // shadow, fill, symbols and the outer stroke
    KeptPicture innerLine_;                // the innermost stroke
};

}  // namespace tilio
