#pragma once

class QPushButton;

namespace zelvan {

// Gives a button room for its whole label in the bold weight it may be painted with, so
// that a dialog or a row never cuts it with an ellipsis. Call again after a text change.
void elargirPourLibelle(QPushButton* bouton);

} // namespace zelvan
