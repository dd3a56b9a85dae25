/*
 * Script operators that start and stop movies. Each start operator pops all its operands, writes
 * position and end argument into the shared MoviePlayer, and only then calls Play through Start.
 * The player's fields outlast a call, so what one operator sets is still there for the next.
 */
#include "audio/movie_operators.h"

#include <string>

#include "app/app.h"
#include "audio/movie_player.h"
#include "graphics/display.h"
#include "graphics/graphics_host.h"

namespace qorse {

// Null without an app, without a movie service, or when the service is not a MoviePlayer.
MoviePlayer* MovieOf(Interpreter& in) {
    App* app = HostOf(in);
    return app ? dynamic_cast<MoviePlayer*>(app->services.movie) : nullptr;
}

namespace {

// The file name and the blocking flag on top of the stack (the name below); false after the
// error is raised.
bool PopNameAndBlocking(Interpreter& in, std::string* name, bool* blocking) {
    // Only 1 means blocking; 0, 2 or -1 all start the movie without blocking.
    int32_t b;
    if (!in.PopInt(&b)) return false;
    StringRec* s = in.GetString(in.Pop());
    if (!s) {
        in.RaiseError("no filename");
        return false;
    }
    name->assign(s->data ? s->data : "", static_cast<size_t>(s->length()));
    *blocking = b == 1;
    return true;
}

// A missing player and a failed Play raise the same error.
void Start(Interpreter& in, MoviePlayer* movie, const std::string& name, bool blocking) {
    if (!movie || !movie->Play(name, blocking)) in.RaiseError("ERROR -> SF_playvideo");
}

// Operands from the bottom: x, y, name, blocking. They come off in reverse, so y is popped before
// x.
void op_playvideo(Interpreter& in) {
    std::string name;
    bool blocking;
    if (!PopNameAndBlocking(in, &name, &blocking)) return;
    int32_t x, y;
    if (!in.PopInt(&y) || !in.PopInt(&x)) return;
    MoviePlayer* movie = MovieOf(in);
    if (movie) {
        movie->plain = 1;
        movie->x = x;
        movie->y = y;
        // Clears an argument that an earlier playvideoshutdown may have left.
        movie->end_argument = -1;
    }
    Start(in, movie, name, blocking);
}

void op_playvideo_stretch(Interpreter& in) {
    std::string name;
    bool blocking;
    if (!PopNameAndBlocking(in, &name, &blocking)) return;
    MoviePlayer* movie = MovieOf(in);
    if (movie) {
        movie->x = 0;
        movie->y = 0;
        movie->plain = 0;
        movie->end_argument = -1;
        // The screen as it is now shows where the movie is black.
        if (Display* d = DisplayOf(in); d && d->DDSURFACE[RENDERBUFFER] && d->DDSURFACE[PRIMARY]) {
            // Copies the full 640 by 480 screen unscaled, and has to happen before Start, while
            // the primary surface still shows the old picture.
            const platform::Rect screen{0, 0, 640, 480};
            d->DDSURFACE[RENDERBUFFER]->BltFast(0, 0, d->DDSURFACE[PRIMARY].get(), &screen, 0);
        }
    }
    Start(in, movie, name, blocking);
}

// Takes one operand more than playvideo, the end argument, which lies beneath x and is popped
// last.
void op_playvideoshutdown(Interpreter& in) {
    std::string name;
    bool blocking;
    if (!PopNameAndBlocking(in, &name, &blocking)) return;
    int32_t argument, x, y;
    if (!in.PopInt(&y) || !in.PopInt(&x) || !in.PopInt(&argument)) return;
    MoviePlayer* movie = MovieOf(in);
    if (movie) {
        movie->x = x;
        movie->y = y;
        movie->end_argument = argument;
    }
    Start(in, movie, name, blocking);
}

// Without a player this does nothing and raises no error, unlike the start operators.
void op_stopvideo(Interpreter& in) {
    if (MoviePlayer* movie = MovieOf(in)) movie->Close();
}

constexpr OperatorEntry kMovieOperators[] = {
    {"playvideo", op_playvideo},
    {"playvideo_stretch", op_playvideo_stretch},
    {"playvideoshutdown", op_playvideoshutdown},
    {"stopvideo", op_stopvideo},
};

}  // namespace

std::span<const OperatorEntry> MovieOperators() { return kMovieOperators; }

}  // namespace qorse
