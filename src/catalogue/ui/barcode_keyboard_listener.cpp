/*
 * Watches key presses through an event filter on the whole application and feeds them, with their
 * time, to a buffer that recognises a reader's fast burst. Each press is counted once, at its
 * first receiver, and a press aimed at an editable field empties the buffer instead. When the
 * buffer returns a code, the callback gets it and the key that completed it is swallowed.
 */
#include "catalogue/ui/barcode_keyboard_listener.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zelvan {

BarcodeKeyboardListener::BarcodeKeyboardListener(QWidget* child, OnCode onCode, bool actif,
                                                 std::chrono::milliseconds delaiMaxEntreTouches,
                                                 const HorlogeMonotone* horloge, QWidget* parent)
    : QWidget(parent), m_child(child), m_onCode(std::move(onCode)), m_actif(actif),
      m_delai(delaiMaxEntreTouches), m_horloge(horloge ? *horloge : m_horlogeSysteme),
      m_buffer(std::chrono::duration_cast<std::chrono::microseconds>(delaiMaxEntreTouches).count()) {
    // The initialisers before this body rely on member order: the clock reference may bind to
    // m_horlogeSysteme, declared just before it. A clock passed in must outlive the listener. The
    // buffer counts in microseconds, so 90 ms becomes 90000.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child) {
        layout->addWidget(m_child);
    }
    qApp->installEventFilter(this);
}

BarcodeKeyboardListener::~BarcodeKeyboardListener() {
    qApp->removeEventFilter(this);
}

void BarcodeKeyboardListener::setActif(bool actif) {
    if (m_actif && !actif) {
        m_buffer.reinitialiser();
    }
    m_actif = actif;
}

bool BarcodeKeyboardListener::premierDestinataire(const QWidget* widget) {
    // A widget that grabbed the keyboard receives the keys whatever has the focus, so it is tested
    // first. Otherwise, for a focused button inside a panel, only the delivery to the button
    // counts; the ones to the panel and the window would repeat the character.
    if (const QWidget* capteur = QWidget::keyboardGrabber()) {
        return widget == capteur;
    }
    // A window without a focus widget receives the key itself.
    const QWidget* fenetre = widget->window();
    const QWidget* focus = fenetre->focusWidget();
    return widget == (focus ? focus : fenetre);
}

bool BarcodeKeyboardListener::champEditableAuFocus(const QWidget* recepteur) {
    // The first receiver is the control holding the focus. A spin box or an editable list
    // holds its line edit as a child: look up the parents too.
    for (const QWidget* w = recepteur; w; w = w->parentWidget()) {
        if (const auto* ligne = qobject_cast<const QLineEdit*>(w)) {
            // The nearest text control decides, and a read-only one does not block scanning.
            return !ligne->isReadOnly();
        }
        if (const auto* texte = qobject_cast<const QTextEdit*>(w)) {
            return !texte->isReadOnly();
        }
        if (const auto* texte = qobject_cast<const QPlainTextEdit*>(w)) {
            return !texte->isReadOnly();
        }
        if (const auto* nombre = qobject_cast<const QAbstractSpinBox*>(w)) {
            return !nombre->isReadOnly();
        }
        if (w->isWindow()) {
            break;
        }
    }
    return false;
}

bool BarcodeKeyboardListener::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !m_actif) {
        return false;
    }
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget || !premierDestinataire(widget)) {
        return false;
    }
    const auto* touche = static_cast<const QKeyEvent*>(event);
    // A key held down repeats quickly enough to look like a burst, so repeats are left out.
    if (touche->isAutoRepeat()) {
        return false;
    }
    if (champEditableAuFocus(widget)) {
        m_buffer.reinitialiser();
        return false;
    }
    QString texte;
    // Enter and Tab are recognised by key, which gives the buffer one form for each: Return and
    // the keypad's Enter both become "\n".
    switch (touche->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        texte = QStringLiteral("\n");
        break;
    case Qt::Key_Tab:
        texte = QStringLiteral("\t");
        break;
    default:
        texte = touche->text();
        break;
    }
    const std::optional<QString> code = m_buffer.ajouter(texte, m_horloge.maintenantUs());
    if (!code) {
        return false;
    }
    if (m_onCode) {
        m_onCode(*code);
    }
    // The terminator belonged to the reader's burst: nobody else gets it.
    return true;
}

} // namespace zelvan
