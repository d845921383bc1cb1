#pragma once

class QWidget;

namespace tilio {

// The one look of every text edited in the panel: no background or frame, a
// white caret, no completion, prediction or drag and drop of text. Qt draws a
// line edit's caret in its text colour, so the text colour is white too.
class SearchFieldNSTextFieldCell {
public:
    // Acts only on a QLineEdit; any other widget is left as it is.
    static void configureFieldEditor(QWidget* editor);
};

}  // namespace tilio
