#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>

class QObject;

namespace zelvan {

class ImprimanteService;
struct ImprimanteConfiguree;
struct ResultatImpression;

// `travail` on the database worker, then `ensuite` on the UI thread while `contexte` lives:
// the road of a print whose stream is read from the database and whose bytes leave through
// the print engine, which lives on the UI thread. Once `contexte` is destroyed, `travail`
// is skipped if it has not begun and `ensuite` never runs.
void surWorkerPuisUi(QObject* contexte, std::function<void()> travail, std::function<void()> ensuite);

// A thermal print: `preparer` makes the bytes on the database worker (its failure reaches
// `echec` on the UI thread and nothing is sent), then they leave through the print engine,
// which checks `codePermission` again for the user signed in at that moment; `fin` gets the
// engine's result while `contexte` lives.
void imprimerPrepareSurWorker(QObject* contexte, ImprimanteService& imprimantes,
                              std::function<QByteArray()> preparer, const ImprimanteConfiguree& imprimante,
                              const QString& codePermission,
                              std::function<void(const ResultatImpression&)> fin,
                              std::function<void(std::exception_ptr)> echec);

} // namespace zelvan
