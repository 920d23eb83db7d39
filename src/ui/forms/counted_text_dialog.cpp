/*
 * Asks for a short text and keeps it within a limit while it is typed. Each change of the field
 * runs limiter(), which either records the text as the last accepted one or puts that one back,
 * then refreshes the counter. The two buttons set m_fermetureParBouton before calling done();
 * reject() and closeEvent() refuse to act while that flag is false. demander() opens the dialog
 * and hands the outcome to a callback, so the texts, limit and buttons are set up before it.
 */
#include "ui/forms/counted_text_dialog.h"

#include "ui/forms/form_style.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/theme/module_theme.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace zelvan {

CountedTextDialog::CountedTextDialog(QWidget* parent)
    : QDialog(parent), m_icone(new QLabel), m_titre(new QLabel), m_textes(new QVBoxLayout),
      m_libelle(new QLabel), m_champ(new QPlainTextEdit), m_compteur(new QLabel),
      m_annuler(new OutlinedButton), m_confirmer(new PrimaryButton) {
    setObjectName(QStringLiteral("counted-text-dialog"));
    setModal(true);
    setMinimumWidth(460);
    // No close box: the dialog answers only through its buttons.
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(12);
    auto* entete = new QHBoxLayout;
    entete->setSpacing(12);
    m_icone->hide();
    entete->addWidget(m_icone, 0, Qt::AlignTop);
    m_titre->setObjectName(QStringLiteral("counted-text-title"));
    m_titre->setTextFormat(Qt::PlainText);
    m_titre->setWordWrap(true);
    FormStyle::appliquerPolice(m_titre, 15, QFont::Bold);
    entete->addWidget(m_titre, 1);
    layout->addLayout(entete);
    m_textes->setSpacing(8);
    layout->addLayout(m_textes);

    m_libelle->setTextFormat(Qt::PlainText);
    m_libelle->setBuddy(m_champ);
    FormStyle::appliquerPolice(m_libelle, 10, QFont::DemiBold);
    // Hidden explicitly so that showing the dialog does not bring up an empty label;
    // setLibelleChamp shows it once it has text.
    m_libelle->hide();
    layout->addWidget(m_libelle);
    m_champ->setObjectName(QStringLiteral("counted-text-field"));
    m_champ->setTabChangesFocus(true);
    m_champ->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(m_champ);
    m_compteur->setObjectName(QStringLiteral("counted-text-counter"));
    m_compteur->setAlignment(Qt::AlignRight);
    FormStyle::appliquerPolice(m_compteur, 9);
    FormStyle::appliquerCouleurTexte(m_compteur, QColor::fromRgb(ModuleTheme::hint));
    layout->addWidget(m_compteur);

    auto* boutons = new QHBoxLayout;
    boutons->setSpacing(12);
    boutons->addStretch(1);
    m_annuler->setObjectName(QStringLiteral("counted-text-cancel"));
    m_confirmer->setObjectName(QStringLiteral("counted-text-confirm"));
    boutons->addWidget(m_annuler);
    boutons->addWidget(m_confirmer);
    layout->addSpacing(4);
    layout->addLayout(boutons);

    connect(m_champ, &QPlainTextEdit::textChanged, this, &CountedTextDialog::limiter);
    connect(m_annuler, &QPushButton::clicked, this, [this] {
        // Set before done(), since closing may pass through closeEvent, which ignores the request
        // while the flag is false.
        m_fermetureParBouton = true;
        done(QDialog::Rejected);
    });
    connect(m_confirmer, &QPushButton::clicked, this, [this] {
        m_fermetureParBouton = true;
        done(QDialog::Accepted);
    });
    setLignes(3);
    majCompteur();
}

void CountedTextDialog::setIcone(const QIcon& icone) {
    m_icone->setPixmap(icone.pixmap(QSize(28, 28), devicePixelRatioF()));
    m_icone->setVisible(!icone.isNull());
}

void CountedTextDialog::setTitre(const QString& titre) {
    m_titre->setText(titre);
    setWindowTitle(titre);
}

// Paragraphs stack in the order of the calls. The dialog's layout takes ownership of the label;
// the returned pointer is for adjusting it and must not be deleted.
QLabel* CountedTextDialog::ajouterTexte(const QString& texte, bool gras) {
    auto* label = new QLabel(texte);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    FormStyle::appliquerPolice(label, 10.5, gras ? QFont::Bold : QFont::Normal);
    m_textes->addWidget(label);
    return label;
}

void CountedTextDialog::setLibelleChamp(const QString& libelle) {
    m_libelle->setText(libelle);
    m_libelle->setVisible(!libelle.isEmpty());
    // A field without a visible label is announced by its placeholder. setIndication applies the
    // same rule from its side, so the two setters can be called in either order.
    m_champ->setAccessibleName(libelle.isEmpty() ? m_champ->placeholderText() : libelle);
}

void CountedTextDialog::setIndication(const QString& indication) {
    m_champ->setPlaceholderText(indication);
    if (m_libelle->text().isEmpty()) {
        m_champ->setAccessibleName(indication);
    }
}

void CountedTextDialog::setLongueurMax(int caracteres) {
    // A negative limit counts as 0, which leaves the field empty. The call to limiter() cuts a
    // text already too long and refreshes the counter's second number.
    m_max = std::max(0, caracteres);
    limiter();
}

void CountedTextDialog::setLignes(int lignes) {
    m_lignes = std::max(1, lignes);
    const QFontMetrics fm(m_champ->font());
    // Adds what surrounds the lines: with a document margin of 4 and a frame of 1, that is 8 + 2 +
    // 4 = 14, so 3 lines with a spacing of 16 make a field 62 high.
    const int marges =
        static_cast<int>(m_champ->document()->documentMargin() * 2) + m_champ->frameWidth() * 2 + 4;
    m_champ->setFixedHeight(fm.lineSpacing() * m_lignes + marges);
}

void CountedTextDialog::setBoutons(const QString& annuler, const QString& confirmer) {
    m_annuler->setText(annuler);
    m_confirmer->setText(confirmer);
}

void CountedTextDialog::setConfirmationDestructive(bool destructive) {
    if (destructive) {
        m_confirmer->setCouleurs(QColor::fromRgb(ModuleTheme::error), Qt::white);
    } else {
        m_confirmer->setCouleurs({}, {});
    }
}

QString CountedTextDialog::texte() const {
    return m_champ->toPlainText();
}

void CountedTextDialog::limiter() {
    const QString t = m_champ->toPlainText();
    if (t.size() > m_max) {
        // A character typed or pasted past the limit is refused: the text goes back to what it
        // was (cut to the limit when it was already longer, after the limit was lowered).
        const QSignalBlocker bloque(m_champ);
        // Steps the cursor back by what was added. With a limit of 5 and "abcde" accepted, typing
        // X after "ab" gives 6 characters and cursor 3, so 3 - (6 - 5) = 2, back after "ab". An
        // oversized paste is refused whole, not shortened to fit.
        const int position = m_champ->textCursor().position() - static_cast<int>(t.size() - m_accepte.size());
        m_accepte = m_accepte.left(m_max);
        // setPlainText moves the cursor to the start, hence the position computed beforehand. The
        // signals are blocked here, or this call would run limiter() again from inside itself.
        m_champ->setPlainText(m_accepte);
        QTextCursor curseur = m_champ->textCursor();
        curseur.setPosition(std::clamp(position, 0, static_cast<int>(m_accepte.size())));
        m_champ->setTextCursor(curseur);
    } else {
        m_accepte = t;
    }
    majCompteur();
}

void CountedTextDialog::majCompteur() {
    // Counts UTF-16 units, as the limit does: an accented letter is usually 1, but an emoji counts
    // for at least 2. Spaces that texteNettoye() later trims are counted as well.
    m_compteur->setText(QStringLiteral("%1/%2").arg(m_champ->toPlainText().size()).arg(m_max));
    m_compteur->setAccessibleName(m_compteur->text());
}

void CountedTextDialog::demander(std::function<void(bool, const QString&)> reponse) {
    // The dialog must be created with new, as closing it deletes it. Call this once per dialog: a
    // second call would connect a second callback.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QDialog::finished, this, [this, reponse = std::move(reponse)](int code) {
        if (reponse) {
            // The text is read while the dialog still exists, because its deletion is deferred. It
            // is passed on cancel too, so the callback must look at the boolean first.
            reponse(code == QDialog::Accepted, texteNettoye());
        }
    });
    open();
    m_champ->setFocus();
}

void CountedTextDialog::reject() {
    // QDialog sends Escape and window closing through reject(), so this test stops those routes
    // even where the handlers below are not involved.
    if (m_fermetureParBouton) {
        QDialog::reject();
    }
}

void CountedTextDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Accepted so that Escape stops here and does not travel on to a parent widget.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CountedTextDialog::closeEvent(QCloseEvent* event) {
    // Covers the system's own ways of closing a window, such as a keyboard shortcut, which remain
    // when the close box is removed. A call to close() from code is ignored as well.
    if (!m_fermetureParBouton) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace zelvan
