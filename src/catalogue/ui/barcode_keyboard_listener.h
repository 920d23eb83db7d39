#pragma once

#include "catalogue/barcode_keyboard_buffer.h"
#include "platform/horloge_monotone.h"

#include <QWidget>
#include <chrono>
#include <functional>

namespace zelvan {

// Wraps a scanning page and listens to the whole application's keyboard for the fast
// bursts of a keyboard-wedge reader, handing each completed code to `onCode`. Keys typed
// while an editable text field has the focus never make a code. Every key goes on to
// whatever handles it, except the Enter or Tab that completes a code: a reader's
// terminator must not press the focused button or the dialog's default button.
class BarcodeKeyboardListener : public QWidget {
    Q_OBJECT
public:
    using OnCode = std::function<void(const QString& code)>;

    // Takes ownership of `child`, shown unchanged. `horloge`: the system's monotonic
    // clock when null.
    BarcodeKeyboardListener(QWidget* child, OnCode onCode, bool actif = true,
                            std::chrono::milliseconds delaiMaxEntreTouches = std::chrono::milliseconds(90),
                            const HorlogeMonotone* horloge = nullptr, QWidget* parent = nullptr);
    ~BarcodeKeyboardListener() override;

    QWidget* child() const { return m_child; }
    bool actif() const { return m_actif; }
    // Turning the listener off drops the burst being read; it starts afresh when on again.
    void setActif(bool actif);
    std::chrono::milliseconds delaiMaxEntreTouches() const { return m_delai; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether `widget` is the first to receive a key event: the application hands one
    // key press to the focus widget, then to each of its parents in turn, and the filter
    // sees every one of those deliveries.
    static bool premierDestinataire(const QWidget* widget);
    static bool champEditableAuFocus(const QWidget* recepteur);

    QWidget* m_child;
    OnCode m_onCode;
    bool m_actif;
    std::chrono::milliseconds m_delai;
    HorlogeMonotoneSysteme m_horlogeSysteme;
    const HorlogeMonotone& m_horloge;
    BarcodeKeyboardBuffer m_buffer;
};

} // namespace zelvan
