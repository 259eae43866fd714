// Process entry: names the main thread and hands over to run_app.
#include <pthread.h>

#include "app/run_app.h"

int main(int argc, char** argv) {
    pthread_setname_np(pthread_self(), "main");
    return pagora::run_app(argc, argv);
}
