/*
 * Passes typed text through lireQuantite to the callback, and falls back on m_valeur when a
 * quantity is refused. The callback does not change m_valeur here; the owner does that through
 * setValeur. Typing and leaving the field both offer the quantity, so the callback must bear
 * getting the same one twice.
 */
#include "sales/ui/panier_quantity_field.h"

#include "ui/forms/form_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <cmath>

namespace zelvan {

PanierQuantityField::PanierQuantityField(double valeur, OnValider onValider, bool modifiable, QWidget* parent)
    : QWidget(parent), m_valeur(valeur), m_onValider(std::move(onValider)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit;
    m_edit->setObjectName(QStringLiteral("panier-quantity-field"));
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), m_edit));
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_edit->setFixedWidth(largeur);
    m_edit->setAccessibleName(QStringLiteral("Quantité"));
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit);
    setFixedWidth(largeur);
    remontrer();
    connect(m_edit, &QLineEdit::textEdited, this, &PanierQuantityField::texteChange);
    connect(m_edit, &QLineEdit::editingFinished, this, &PanierQuantityField::confirmer);
    setModifiable(modifiable);
}

QString PanierQuantityField::texteQuantite(double quantite) {
    // Finiteness is tested first because an infinity equals its own floor, and casting it to an
    // integer is undefined.
    if (std::isfinite(quantite) && quantite == std::floor(quantite)) {
        return QString::number(static_cast<qint64>(quantite));
    }
    QString texte = QString::number(quantite, 'g', 15);
    texte.replace(QLatin1Char('.'), QLatin1Char(','));
    return texte;
}

std::optional<double> PanierQuantityField::lireQuantite(const QString& texte) {
    QString t = texte.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double q = t.toDouble(&ok);
    if (!ok || !std::isfinite(q) || q <= 0) {
        return std::nullopt;
    }
    // Half units only: 2,5 doubles to 5 and passes, while 1,3 doubles to 2.6 and is refused.
    const double double_ = q * 2;
    if (double_ != std::floor(double_)) {
        return std::nullopt;
    }
    return q;
}

void PanierQuantityField::setValeur(double valeur) {
    const bool changee = valeur != m_valeur;
    m_valeur = valeur;
    // While the cashier types, the text is theirs.
    if (changee && !m_edit->hasFocus()) {
        remontrer();
    }
}

void PanierQuantityField::setModifiable(bool modifiable) {
    m_edit->setEnabled(modifiable);
}

void PanierQuantityField::texteChange(const QString& texte) {
    const auto q = lireQuantite(texte);
    // An empty text or a lone "0" may be the start of "0,5", so it is left alone while typing goes
    // on.
    if (!q) {
        return;
    }
    if (!m_onValider || !m_onValider(*q)) {
        remontrer();
    }
}

void PanierQuantityField::confirmer() {
    // Runs on Enter and on loss of focus, where an unreadable text can no longer wait and is
    // replaced.
    const auto q = lireQuantite(m_edit->text());
    if (q && m_onValider && m_onValider(*q)) {
        return;
    }
    remontrer();
}

void PanierQuantityField::remontrer() {
    // setText does not emit textEdited, so this does not come back into texteChange.
    m_edit->setText(texteQuantite(m_valeur));
    m_edit->setCursorPosition(m_edit->text().size());
}

bool PanierQuantityField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::FocusIn) {
        // After the click that gave the focus has placed the caret.
        QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->selectAll(); });
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvan
