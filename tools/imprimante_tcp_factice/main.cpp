// A network printer for tests: listens on 127.0.0.1 at the given port and appends every byte
// it receives to the given file, one connection after the other, until it is stopped.
//
//   imprimante_tcp_factice <port> <fichier>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool portLu = false;
    const int port = arguments.size() == 3 ? arguments.at(1).toInt(&portLu) : 0;
    if (!portLu || port < 1 || port > 65535) {
        std::fprintf(stderr, "usage: imprimante_tcp_factice <port> <fichier>\n");
        return 2;
    }
    QFile capture(arguments.at(2));
    if (!capture.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "imprimante_tcp_factice: cannot open %s\n", qPrintable(arguments.at(2)));
        return 1;
    }
    QTcpServer serveur;
    if (!serveur.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
        std::fprintf(stderr, "imprimante_tcp_factice: cannot listen on 127.0.0.1:%d: %s\n", port,
                     qPrintable(serveur.errorString()));
        return 1;
    }
    QObject::connect(&serveur, &QTcpServer::newConnection, &serveur, [&] {
        while (QTcpSocket* client = serveur.nextPendingConnection()) {
            QObject::connect(client, &QTcpSocket::readyRead, client, [client, &capture] {
                capture.write(client->readAll());
                capture.flush();
            });
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    });
    std::printf("imprimante_tcp_factice: listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    return QCoreApplication::exec();
}
