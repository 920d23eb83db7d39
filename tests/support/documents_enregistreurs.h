#pragma once

#include "core/zelvan_exception.h"
#include "platform/document_share_service.h"
#include "platform/i_document_printer.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QThread>
#include <optional>

namespace zelvan::test {

// The share-and-save of the tests: records every document handed to it and answers as the
// test says (a path, a cancel, or a failure to write), without a dialog.
class PartageDocumentsEnregistreur : public DocumentShareService {
public:
    std::optional<QString> partager(const DocumentPartage& document) override {
        documents.append(document);
        // A save dialog is a window: the share belongs on the application's thread.
        surLeThreadDeLApplication.append(QCoreApplication::instance() &&
                                         QThread::currentThread() == QCoreApplication::instance()->thread());
        if (echoue) {
            throw ZelvanException(QStringLiteral("Le document n’a pas pu être enregistré."));
        }
        if (annule) {
            return std::nullopt;
        }
        return QStringLiteral("/tmp/documents/") + document.nomFichier;
    }
    void ouvrirDossier(const QString& chemin) override { dossiersOuverts.append(chemin); }

    QList<DocumentPartage> documents;
    QList<bool> surLeThreadDeLApplication;
    QStringList dossiersOuverts;
    bool annule = false;
    bool echoue = false;
};

// The system printing of the tests: a printer present or not, every job recorded.
class ImprimanteDocumentsEnregistreuse : public IDocumentPrinter {
public:
    bool estDisponible() const override { return disponible; }
    bool imprimerPdf(const QByteArray& pdf, const QString& nomTravail,
                     EchelleImpression echelle = EchelleImpression::ajusterALaPage) override {
        travaux.append({pdf, nomTravail, echelle});
        return !annule;
    }

    struct Travail {
        QByteArray pdf;
        QString nom;
        EchelleImpression echelle = EchelleImpression::ajusterALaPage;
    };
    QList<Travail> travaux;
    bool disponible = true;
    bool annule = false;
};

} // namespace zelvan::test
