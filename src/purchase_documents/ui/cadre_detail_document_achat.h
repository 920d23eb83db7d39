#pragma once

#include "purchase_documents/ui/affichage_documents_achat.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QToolButton;
class QVBoxLayout;
class QWidget;

namespace zelvan {

class ActionMenuButton;
class Page;
class PermissionAuthorizer;
class SqueletteDetail;
class StyledLabel;
class ZelvanModuleScaffold;

// The frame the purchase order, goods receipt and purchase bill detail pages share: the title
// bar with its PDF action and "more actions" menu, the centred column, and the document's
// states (loading, not found, error with "Réessayer") around its content. The widgets are
// named after `prefixe`: `<prefixe>-pdf`, `<prefixe>-menu`, `<prefixe>-detail`, and the
// states' names.
struct CadreDetailDocumentAchat {
    struct Options {
        QString prefixe;
        QString libellePdf = QStringLiteral("PDF A4");
        std::function<void()> pdf;
        // The menu's entries now, as (text, value).
        std::function<QList<QPair<QString, QString>>()> entrees;
        std::function<void(const QString& valeur)> choisir;
        std::function<void()> recharger;
    };

    // The menu's "Partager PDF" and "Imprimer en thermique" entries, each when its action
    // exists; and the action of such an entry's value (none for another value).
    static void entreesPartage(QList<QPair<QString, QString>>& entrees,
                               const ActionsDetailDocumentAchat& actions);
    static const ActionsDetailDocumentAchat::Action* actionPartage(const QString& valeur,
                                                                   const ActionsDetailDocumentAchat& actions);

    // Whether the user sees purchase prices (on the worker).
    static bool prixAffiches(PermissionAuthorizer& autorisations);

    // Lays the frame out in `page`, which owns it from now on.
    static CadreDetailDocumentAchat construire(Page* page, Options options);

    // The document's read on the worker, with whether the user sees purchase prices: `document`
    // and `prixVisibles` take what it read, or, after a failure, `erreur` its message (and
    // `document` nothing when `oublierSurEchec`); `chargement` ends either way, then `afficher`.
    template <class Document>
    static void lire(Page* page, PermissionAuthorizer& autorisations,
                     std::function<std::optional<Document>()> lecture, std::optional<Document>& document,
                     bool& prixVisibles, bool& chargement, std::optional<QString>& erreur,
                     std::function<void()> afficher, bool oublierSurEchec = false) {
        erreur.reset();
        BackgroundTask::lancer<std::pair<std::optional<Document>, bool>>(
            page,
            [&autorisations, lecture = std::move(lecture)] {
                std::optional<Document> lu = lecture();
                return std::pair{std::move(lu), prixAffiches(autorisations)};
            },
            [&document, &prixVisibles, &chargement,
             afficher](const std::pair<std::optional<Document>, bool>& lu) {
                document = lu.first;
                prixVisibles = lu.second;
                chargement = false;
                afficher();
            },
            [&document, &chargement, &erreur, afficher, oublierSurEchec](std::exception_ptr echec) {
                if (oublierSurEchec)
                    document.reset();
                erreur = BackgroundTask::message(echec);
                chargement = false;
                afficher();
            });
    }

    // One action of the page on the worker (a validation, a deletion): the page is busy
    // (`occupe`, shown again by `afficher`) until it comes back, then `reussite` takes the
    // result; a failure goes to the message bar. Nothing starts while the page is busy.
    template <class T>
    static void executerOccupe(Page* page, bool& occupe, std::function<void()> afficher,
                               std::function<T()> travail, std::function<void(const T&)> reussite) {
        if (occupe)
            return;
        occupe = true;
        afficher();
        bool* drapeau = &occupe;
        BackgroundTask::lancer<T>(
            page, std::move(travail),
            [drapeau, afficher, reussite = std::move(reussite)](const T& resultat) {
                *drapeau = false;
                reussite(resultat);
            },
            [page, drapeau, afficher](std::exception_ptr erreur) {
                *drapeau = false;
                afficher();
                MessageBar::show(page, BackgroundTask::message(erreur), MessageBar::Kind::Error);
            });
    }

    // The title bar's tips, in the language of the moment.
    void traduire() const;
    // The PDF action shown when `pdfVisible`, the menu when `menuVisible`; neither takes a
    // click while the page is `occupe`.
    void montrerActions(bool pdfVisible, bool menuVisible, bool occupe) const;
    // Empties the content, for it to be built again.
    void viderContenu() const;
    // The supplier's name heading the content, named `nom`.
    static StyledLabel* titreFournisseur(const QString& fournisseur, const QString& nom);
    // The thin rule between the content's parts.
    static QWidget* filet();
    // Deletes the draft through `suppression` on the worker, the page busy meanwhile; once
    // done the page closes with `true`.
    static void supprimerBrouillon(Page* page, bool& occupe, std::function<void()> afficher,
                                   std::function<void()> suppression);

    QString libellePdf;
    ZelvanModuleScaffold* cadre = nullptr;
    QToolButton* pdf = nullptr;
    ActionMenuButton* menu = nullptr;
    // The column, for what comes under the content (a validation button...).
    QVBoxLayout* colonne = nullptr;
    QWidget* contenuWidget = nullptr;
    QVBoxLayout* contenu = nullptr;
    SqueletteDetail* squelette = nullptr;
};

} // namespace zelvan
