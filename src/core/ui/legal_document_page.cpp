/*
 * Shows one of four legal texts, read from the application's resources in French or English, with
 * a title, a version line and a close button. retranslate fills it all from m_type and the current
 * language, so nothing needs keeping between two languages. The bar title has its own path:
 * majTitreBarre cuts it to two lines for the current width, and runs again at each resize and
 * retranslation.
 */
#include "core/ui/legal_document_page.h"

#include "ui/forms/form_style.h"
#include "ui/forms/primary_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"
#include "ui/theme/styles_pages.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// Gives the middle part of the resource name that contenu builds, so these strings must match the
// files under assets/legal. With no default label, a compiler that checks switches can point out
// an enumerator that lacks a case.
QString fichier(LegalDocumentType type) {
    switch (type) {
    case LegalDocumentType::eula:
        return QStringLiteral("eula");
    case LegalDocumentType::privacy:
        return QStringLiteral("privacy");
    case LegalDocumentType::termsOfSale:
        return QStringLiteral("terms_of_sale");
    case LegalDocumentType::termsOfUse:
        return QStringLiteral("terms_of_use");
    }
    return {};
}

QFrame* separateur() {
    auto* ligne = new QFrame;
    ligne->setProperty("moduleRole", QStringLiteral("divider"));
    ligne->setFixedHeight(1);
    return ligne;
}

// The text of `texte` cut to at most two lines of `largeur`, with an ellipsis.
QString deuxLignes(const QString& texte, const QFontMetrics& fm, int largeur) {
    // A text that fits, or a width that is not usable, gives the text back unchanged.
    if (largeur <= 0 || fm.horizontalAdvance(texte) <= largeur) {
        return texte;
    }
    const QStringList mots = texte.split(QLatin1Char(' '));
    QString premiere;
    int i = 0;
    for (; i < mots.size(); ++i) {
        const QString essai = premiere.isEmpty() ? mots[i] : premiere + QLatin1Char(' ') + mots[i];
        // The first word is accepted even when it is too wide, or the first line would stay empty.
        // If "Politique de" fits but "Politique de confidentialité" does not, the loop stops with
        // i at 2 and the last word goes to the second line.
        if (fm.horizontalAdvance(essai) > largeur && !premiere.isEmpty()) {
            break;
        }
        premiere = essai;
    }
    const QString reste = mots.mid(i).join(QLatin1Char(' '));
    // Happens when the loop used up the words, as with a single word wider than the line; there is
    // then no second line to add.
    if (reste.isEmpty()) {
        return premiere;
    }
    return premiere + QLatin1Char('\n') + fm.elidedText(reste, Qt::ElideRight, largeur);
}
} // namespace

LegalDocumentPage::LegalDocumentPage(LegalDocumentType type, QWidget* parent) : Page(parent), m_type(type) {
    setObjectName(QStringLiteral("legal-document-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_cadre->setBackVisible(false);
    layout->addWidget(m_cadre);
    // The label belongs to the scaffold and is reached by its object name, so it may be absent.
    // Word wrap and centring suit the two-line title that majTitreBarre sets.
    if (auto* titreBarre = m_cadre->findChild<QLabel*>(QStringLiteral("module-title"))) {
        titreBarre->setWordWrap(true);
        titreBarre->setAlignment(Qt::AlignCenter);
    }

    auto* corps = new QWidget;
    auto* externe = new QHBoxLayout(corps);
    externe->setContentsMargins(20, 0, 20, 0);
    auto* colonne = new QWidget;
    colonne->setMaximumWidth(920);
    // The column takes the width first, up to 920, and the two outer stretches share what is left,
    // which keeps it centred. A body 1360 wide, less its margins of 20, leaves 400, so 200 on each
    // side.
    externe->addStretch(0);
    externe->addWidget(colonne, 1);
    externe->addStretch(0);
    auto* c = new QVBoxLayout(colonne);
    c->setContentsMargins(0, 20, 0, 16);
    c->setSpacing(10);

    m_titre = new StyledLabel;
    m_titre->setObjectName(QStringLiteral("legal-document-title"));
    m_titre->setTaille(20, QFont::Bold);
    c->addWidget(m_titre);
    m_version = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_version->setObjectName(QStringLiteral("legal-document-version"));
    m_version->setTaille(11);
    c->addWidget(m_version);
    c->addWidget(separateur());

    m_texte = new QTextBrowser;
    m_texte->setObjectName(QStringLiteral("legal-document-text"));
    m_texte->setFrameShape(QFrame::NoFrame);
    // Together with the selection-only flags below, this keeps the browser from following links:
    // the text can be selected and copied, nothing more.
    m_texte->setOpenLinks(false);
    m_texte->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_texte->setStyleSheet(StylesPages::texteDocument());
    QFont police = m_texte->font();
    police.setPointSizeF(14.5);
    m_texte->setFont(police);
    c->addWidget(m_texte, 1);
    c->addWidget(separateur());

    auto* bas = new QHBoxLayout;
    bas->addStretch(1);
    m_fermer = new PrimaryButton;
    m_fermer->setObjectName(QStringLiteral("legal-document-close"));
    m_fermer->setIcone(Glyphes::Glyphe::Fermer);
    bas->addWidget(m_fermer);
    c->addLayout(bas);
    m_cadre->setBody(corps);

    connect(m_fermer, &QPushButton::clicked, this, [this] {
        Navigator* navigator = Navigator::of(this);
        // Pops only while this page is on top, so a late click cannot close another page in its
        // place.
        if (navigator && navigator->current() == this) {
            navigator->pop();
        }
    });
    connectRetranslation();
}

// Decides the language of the text and of its date. Case is ignored, and a code other than "fr"
// gives English.
bool LegalDocumentPage::estFrancais() {
    return langue().toLower() == QLatin1String("fr");
}

QString LegalDocumentPage::titre(LegalDocumentType type, bool francais) {
    switch (type) {
    case LegalDocumentType::eula:
        return francais ? QStringLiteral("Contrat de Licence Utilisateur Final (CLUF)")
                        : QStringLiteral("End User License Agreement (EULA)");
    case LegalDocumentType::privacy:
        return francais ? QStringLiteral("Politique de confidentialité") : QStringLiteral("Privacy Policy");
    case LegalDocumentType::termsOfSale:
        return francais ? QStringLiteral("Conditions Générales de Vente (CGV)")
                        : QStringLiteral("General Terms and Conditions of Sale");
    case LegalDocumentType::termsOfUse:
        return francais ? QStringLiteral("Conditions Générales d’Utilisation (CGU)")
                        : QStringLiteral("General Terms of Use");
    }
    return {};
}

// The date is a literal, not read from the document, so both strings have to be edited together.
QString LegalDocumentPage::date(bool francais) {
    return francais ? QStringLiteral("17 septembre 2026") : QStringLiteral("17 September 2026");
}

// Builds a resource path such as :/assets/legal/privacy.fr.txt and decodes it as UTF-8. A resource
// that cannot be opened gives an empty string, so the page then shows its header above an empty
// text.
QString LegalDocumentPage::contenu(LegalDocumentType type, bool francais) {
    QFile f(QStringLiteral(":/assets/legal/%1.%2.txt")
                .arg(fichier(type), francais ? QStringLiteral("fr") : QStringLiteral("en")));
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

void LegalDocumentPage::retranslate() {
    const bool francais = estFrancais();
    // The title bar and the header follow the active localisations; the text and its date
    // follow the language code.
    const QString titreDocument = titre(m_type, langue() != QLatin1String("en"));
    m_titre->setText(titreDocument);
    m_version->setText(QStringLiteral("Version ") + version() + QStringLiteral(" — ") + date(francais));
    m_texte->setPlainText(contenu(m_type, francais));
    // Paragraphs breathe at one and a half lines and a little more.
    QTextCursor curseur(m_texte->document());
    // setPlainText has just replaced the content, so the line height is applied again at each
    // retranslation. This cursor is separate from the browser's own, so selecting the whole
    // document highlights nothing on screen.
    curseur.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(155, QTextBlockFormat::ProportionalHeight);
    curseur.mergeBlockFormat(format);
    m_texte->moveCursor(QTextCursor::Start);
    const QString fermer = selon(QStringLiteral("Fermer"), QStringLiteral("Close"));
    m_fermer->setText(fermer);
    majTitreBarre();
}

void LegalDocumentPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    majTitreBarre();
}

// Sets the bar title for the current width. It starts from the full title each time, not from the
// text displayed, so widening the page brings back words that were cut.
void LegalDocumentPage::majTitreBarre() {
    const QString complet = titre(m_type, langue() != QLatin1String("en"));
    auto* titreBarre = m_cadre->findChild<QLabel*>(QStringLiteral("module-title"));
    if (!titreBarre) {
        m_cadre->setTitle(complet);
        return;
    }
    QFont f = titreBarre->font();
    // Widths are measured with this font, so its size and weight must match those the bar draws
    // with, or the lines would break in the wrong place.
    f.setPointSize(ModuleTheme::titlePointSize);
    f.setWeight(QFont::ExtraBold);
    // Leaves 140 pixels of the page width free, but never goes below 120: a page 500 wide gives
    // 360, and one 200 wide gives 120 instead of 60.
    const int largeur = qMax(120, width() - 140);
    const QString affiche = deuxLignes(complet, QFontMetrics(f), largeur);
    m_cadre->setTitle(affiche);
    // The displayed title may end in an ellipsis, so the tooltip keeps the whole of it.
    titreBarre->setToolTip(complet);
    // Two lines need a taller bar than the module's one-line height.
    if (QWidget* barre = m_cadre->titleBar()) {
        // The line break put in by deuxLignes is the sign of a second line. The height is set in
        // both cases, so the bar shrinks again when the title returns to one line.
        barre->setFixedHeight(affiche.contains(QLatin1Char('\n')) ? ModuleTheme::titleBarHeight + 30
                                                                  : ModuleTheme::titleBarHeight);
    }
}

} // namespace zelvan
