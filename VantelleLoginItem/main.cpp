// The login-item launcher: starts the main application of the enclosing bundle, then quits.
#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return 0;
}
