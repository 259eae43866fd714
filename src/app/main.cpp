// Process entry: names the main thread, chooses how the web view paints while
// the program still has one thread, and hands over to run_app.
#include <pthread.h>

#include "app/run_app.h"
#include "platform/linux/web_painting.h"

int main(int argc, char** argv) {
    pthread_setname_np(pthread_self(), "main");
    pagora::prefer_processor_painting_without_gpu();
    return pagora::run_app(argc, argv);
}
