/* Animated PNGs on display: once a PNG file is shown, a worker looks for
   an acTL before its first IDAT and, finding one, reads the file whole and
   walks its chunks (tavlin_animation.h); a file with an animation then
   plays, frame after frame, in place of its still default image, each
   frame prepared by the worker one ahead of the one on display, so that
   the timer's tick only swaps a block that is ready.

   Ownership: the play record is the user-interface thread's, but for the
   fields the worker writes before its first post (the animation and its
   counts, read by the window only after that post) and reads (the path and
   the settings, unchanged while it runs). The exchange record is shared
   under its lock: the request (the frame wanted, its number, the turn, the
   quit flag) that the window sets and the worker takes, and the slot where
   the worker leaves what it prepared (a packed DIB: the worker's until it
   is in the slot, then the window's). The worker posts
   WM_APP_ANIMATION_FRAME once the slot is filled; the window takes what
   the slot holds and keeps a frame only when it answers the request made
   last, freeing it otherwise. The worker touches only its own records, the
   file, global memory and the library.

   Colours: with colour management on, a file whose colours the display
   converts plays through a view for the display (tavlin_animation.h), each
   frame shown as the still of its canvas would be; beside it the worker
   leaves the frame in the file's own colours, unturned, for Save As and
   Copy. A file whose frames that view can't convert (a gray profile)
   stays its converted still. A change of the display shows the file anew,
   and so starts a worker with the new profile. With Show Transparency on,
   the settings ask the view to keep the canvas's alpha: each frame is then
   a 32-bit block that the painter blends over the checkerboard as it does
   a still's, and a toggle shows the file anew, as for a still.

   Cancel: end_animation sets the quit flag, wakes the worker and joins it
   (it ends after the frame it is preparing, if any); whatever the slot
   holds is freed. Every image replaced or closed ends the animation first,
   a turn pauses it, and the window ends it before it goes. */
#include "viewer.h"

#include "bmp_file.h"
#include "resource.h"
#include "tavlin_animation.h"
#include "tavlin_display.h"
#include "tavlin_source.h"
#include "turn.h"

#include <pthread.h>
#include <string.h>

#include <chrono>

namespace {

typedef std::chrono::steady_clock Clock;

const uint32_t NO_FRAME = UINT32_MAX;
/* A PNG file's parts, as the walk before the first IDAT reads them. */
const DWORD PNG_SIGNATURE_BYTES = 8;
const DWORD PNG_CHUNK_HEAD_BYTES = 8; /* length and type */
const DWORD PNG_CRC_BYTES = 4;
const DWORD PNG_LONGEST_CHUNK = 0x7FFFFFFF;

/* No frame is shown for less than a timer's tick. */
const DWORD SHORTEST_DELAY_MS = 10;

/* What the worker leaves in the slot. */
enum PreparedKind { PREPARED_NONE, PREPARED_INFO, PREPARED_FRAME };

struct PreparedFrame {
    PreparedKind kind;
    unsigned request; /* the request it answers */
    uint32_t index;
    int32_t code;     /* PREPARED_INFO: CONV_OK for an animation */
    BYTE *dib;
    DWORD dib_size;
    DWORD bits_offset;
    FileBlock file; /* the frame in the file's colours, unturned (own), when the view converts */
};

const PreparedFrame NO_PREPARED = {PREPARED_NONE, 0, NO_FRAME, CONV_OK, NULL, 0, 0, {NULL, 0, 0, NULL}};

/* The turn of the image on display, which frames prepared after it take. */
struct FrameTurn {
    int flipped;
    int quarters;
};

/* The window's, but for the fields the worker writes before its first
   post (the animation and its counts) and reads (path and settings). */
struct Play {
    HWND window;
    int started;         /* a worker runs for the file on display */
    int informed;        /* its first word came */
    int animated;        /* it found an animation */
    int paused;
    int finished;        /* all plays done, or a frame failed: what is shown stays */
    int timer;
    int due;             /* the next frame's time has come: shown once ready */
    int show_on_arrival; /* shown as soon as it comes */
    uint32_t shown;      /* the frame on display; NO_FRAME: the default image */
    uint32_t next;       /* the frame asked for last */
    uint32_t plays_done;
    Clock::time_point next_due;
    PreparedFrame ready; /* taken from the slot, not yet shown */
    FileBlock shown_file; /* the file's colours of the frame on display, or none */
    char path[MAX_PATH];
    DecodeSettings settings;
    const TavlinAnimation *animation;
    uint32_t frame_count;
    uint32_t plays;
    int default_is_frame;
};

/* Under the lock, between the window and the worker. */
struct Exchange {
    pthread_mutex_t lock;
    pthread_cond_t wake;
    int quit;
    unsigned asked;  /* the number of the last request */
    uint32_t wanted; /* NO_FRAME: nothing to prepare */
    FrameTurn turn;
    PreparedFrame slot;
};

Play play;
Exchange exchange;
HANDLE worker_thread = NULL;
int exchange_ready = 0;

void free_prepared(PreparedFrame *frame)
{
    if (frame->dib)
        GlobalFree(frame->dib);
    release_file_pixels(&frame->file);
    *frame = NO_PREPARED;
}

/* ---- The worker --------------------------------------------------------- */

/* The view of the file's canvases: for the display when colour management
   is on and the display converts the file's colours (a view that then
   can't convert gives CONV_ERR_UNSUPPORTED_IMAGE: the still stays). */
int32_t create_view(const TavlinAnimation *animation, const BYTE *bytes, DWORD size, DecodeRequest *request,
                    TavlinCanvasView **view)
{
    if (!play.settings.colour_management)
        return tavlin_canvas_view_create(animation, request, view);
    TavlinMemorySource memory = {bytes, size, 0};
    tavlin_colour_source source;
    tavlin_read_png_colour_source(tavlin_read_memory, &memory, &source);
    DWORD profile_size = 0;
    BYTE *profile = copy_display_profile(&profile_size);
    tavlin_display display = {profile, profile_size};
    int32_t code = tavlin_canvas_view_create_for_display(animation, request, &source, &display, view);
    if (code == CONV_OK && tavlin_display_converts(&source, &display) && !tavlin_canvas_view_converts(*view)) {
        tavlin_canvas_view_free(*view);
        *view = NULL;
        code = CONV_ERR_UNSUPPORTED_IMAGE;
    }
    if (profile)
        GlobalFree(profile);
    tavlin_release_colour_source(&source);
    return code;
}

/* The block turned as the image on display was: its flip, then its
   quarter turns. 0 when memory runs out (the block is then freed). */
int turn_frame(PreparedFrame *frame, FrameTurn turn)
{
    int steps[4], count = 0;
    if (turn.flipped)
        steps[count++] = TURN_FLIP_HORIZONTAL;
    if (turn.quarters == 3)
        steps[count++] = TURN_LEFT;
    else
        for (int i = 0; i < turn.quarters; i++)
            steps[count++] = TURN_RIGHT;
    for (int i = 0; i < count; i++) {
        TurnedDib turned;
        int result = turn_dib(frame->dib, frame->dib_size, frame->bits_offset, steps[i], &turned);
        GlobalFree(frame->dib);
        frame->dib = result == TURN_OK ? turned.dib : NULL;
        if (frame->dib == NULL)
            return 0;
        frame->dib_size = turned.dib_size;
        frame->bits_offset = turned.bits_offset;
    }
    return 1;
}

/* The frame in the file's colours beside the one shown, when they differ. */
int32_t keep_file_colours(TavlinCanvas *canvas, const TavlinCanvasView *view, PreparedFrame *frame)
{
    if (!tavlin_canvas_view_converts(view))
        return CONV_OK;
    DecodeRequest file;
    memset(&file, 0, sizeof file);
    int32_t code = tavlin_canvas_show_unconverted(view, canvas, &file);
    if (code == CONV_OK)
        frame->file = FileBlock{(BYTE *)file.dib, file.dib_size, file.bits_offset, (BYTE *)file.dib};
    return code;
}

void prepare_frame(TavlinCanvas *canvas, const TavlinCanvasView *view, PreparedFrame *frame, FrameTurn turn)
{
    DecodeRequest shown;
    memset(&shown, 0, sizeof shown);
    frame->code = tavlin_canvas_compose(canvas, frame->index, NULL);
    if (frame->code == CONV_OK)
        frame->code = keep_file_colours(canvas, view, frame);
    if (frame->code == CONV_OK)
        frame->code = tavlin_canvas_show(view, canvas, &shown);
    if (frame->code != CONV_OK)
        return;
    frame->dib = (BYTE *)shown.dib;
    frame->dib_size = shown.dib_size;
    frame->bits_offset = shown.bits_offset;
    if ((turn.flipped || turn.quarters) && !turn_frame(frame, turn))
        frame->code = CONV_ERR_OUT_OF_MEMORY;
}

/* A result into the slot (an unclaimed one there freed), then the post. */
void hand_over(const PreparedFrame *frame)
{
    pthread_mutex_lock(&exchange.lock);
    free_prepared(&exchange.slot);
    exchange.slot = *frame;
    pthread_mutex_unlock(&exchange.lock);
    PostMessageA(play.window, WM_APP_ANIMATION_FRAME, (WPARAM)frame->request, 0);
}

void tell_info(int animated)
{
    PreparedFrame info = NO_PREPARED;
    info.kind = PREPARED_INFO;
    info.code = animated ? CONV_OK : CONV_ERR_GENERIC;
    hand_over(&info);
}

/* The next request, or 0 once the window wants the worker to end. */
int wait_for_request(PreparedFrame *frame, FrameTurn *turn)
{
    pthread_mutex_lock(&exchange.lock);
    while (!exchange.quit && exchange.wanted == NO_FRAME)
        pthread_cond_wait(&exchange.wake, &exchange.lock);
    int go = !exchange.quit;
    *frame = NO_PREPARED;
    frame->kind = PREPARED_FRAME;
    frame->request = exchange.asked;
    frame->index = exchange.wanted;
    *turn = exchange.turn;
    exchange.wanted = NO_FRAME;
    pthread_mutex_unlock(&exchange.lock);
    return go;
}

void wait_for_quit(void)
{
    pthread_mutex_lock(&exchange.lock);
    while (!exchange.quit)
        pthread_cond_wait(&exchange.wake, &exchange.lock);
    pthread_mutex_unlock(&exchange.lock);
}

void play_frames(const TavlinAnimation *animation, const BYTE *bytes, DWORD size)
{
    DecodeRequest request;
    char error_text[ERROR_TEXT_SIZE];
    fill_png_request(&request, play.path, error_text, &play.settings);
    TavlinCanvasView *view = NULL;
    TavlinCanvas *canvas = tavlin_canvas_create(animation);
    int ready = canvas != NULL && create_view(animation, bytes, size, &request, &view) == CONV_OK;
    play.animation = animation;
    play.frame_count = tavlin_animation_frame_count(animation);
    play.plays = tavlin_animation_plays(animation);
    play.default_is_frame = tavlin_animation_default_is_frame(animation);
    /* A default image that is the one frame there is: nothing to play. */
    int plays = ready && !(play.default_is_frame && play.frame_count == 1);
    tell_info(plays);
    PreparedFrame frame;
    FrameTurn turn;
    while (plays && wait_for_request(&frame, &turn)) {
        prepare_frame(canvas, view, &frame, turn);
        hand_over(&frame);
    }
    wait_for_quit(); /* the window reads the animation until then */
    tavlin_canvas_free(canvas);
    tavlin_canvas_view_free(view);
}

/* Whether the file's chunks before its first IDAT hold an acTL: a walk of
   their headers alone, so that a still PNG is not read whole again (the
   whole walk, every CRC checked, follows for a file that says so). */
int announces_animation(const char *path)
{
    HANDLE file = open_file_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BYTE head[PNG_CHUNK_HEAD_BYTES];
    DWORD got = 0;
    int found = 0;
    int more = SetFilePointer(file, PNG_SIGNATURE_BYTES, NULL, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
    while (more && ReadFile(file, head, sizeof head, &got, NULL) && got == sizeof head) {
        DWORD length = read_be32(head);
        if (memcmp(head + 4, "acTL", 4) == 0)
            found = 1;
        if (found || memcmp(head + 4, "IDAT", 4) == 0 || length > PNG_LONGEST_CHUNK - PNG_CRC_BYTES)
            break;
        more = SetFilePointer(file, (LONG)(length + PNG_CRC_BYTES), NULL, FILE_CURRENT) != INVALID_SET_FILE_POINTER;
    }
    CloseHandle(file);
    return found;
}

DWORD WINAPI animation_worker(LPVOID)
{
    DWORD size = 0;
    BYTE *bytes = announces_animation(play.path) ? read_whole_file(play.path, &size) : NULL;
    TavlinAnimation *animation = NULL;
    if (bytes)
        animation = tavlin_animation_parse(bytes, size);
    if (animation)
        play_frames(animation, bytes, size);
    else
        tell_info(0);
    wait_for_quit();
    tavlin_animation_free(animation);
    if (bytes)
        GlobalFree(bytes);
    return 0;
}

/* ---- The window's side -------------------------------------------------- */

void ask_for(uint32_t index)
{
    pthread_mutex_lock(&exchange.lock);
    exchange.asked++;
    exchange.wanted = index;
    exchange.turn = FrameTurn{viewer.turn_flipped, viewer.turn_quarters};
    pthread_cond_signal(&exchange.wake);
    pthread_mutex_unlock(&exchange.lock);
    play.next = index;
    free_prepared(&play.ready);
}

void stop_timer(void)
{
    if (play.timer)
        KillTimer(play.window, TIMER_ANIMATION);
    play.timer = 0;
}

DWORD frame_delay(uint32_t index)
{
    DWORD delay = tavlin_frame_delay_ms(tavlin_animation_frame(play.animation, index));
    return delay > SHORTEST_DELAY_MS ? delay : SHORTEST_DELAY_MS;
}

/* The timer for the next frame, on the file's own clock: a frame shown
   late shortens the wait for the next, so that the n-th frame comes when
   the delays before it add up to (a play more than a frame behind, after
   a pause say, starts its clock again). */
void schedule_next(uint32_t index, int restart)
{
    Clock::time_point now = Clock::now();
    Clock::duration delay = std::chrono::milliseconds(frame_delay(index));
    int behind = play.next_due + delay < now - delay;
    play.next_due = restart || behind ? now + delay : play.next_due + delay;
    long long wait = std::chrono::duration_cast<std::chrono::milliseconds>(play.next_due - now).count();
    DWORD elapse = wait > (long long)SHORTEST_DELAY_MS ? (DWORD)wait : SHORTEST_DELAY_MS;
    play.due = 0;
    play.timer = SetTimer(play.window, TIMER_ANIMATION, elapse, NULL) != 0;
}

/* The frame after `index`, counting plays; NO_FRAME once they are done. */
uint32_t frame_after(uint32_t index)
{
    if (index + 1 < play.frame_count)
        return index + 1;
    play.plays_done++;
    if (play.plays != 0 && play.plays_done >= play.plays)
        return NO_FRAME;
    return 0;
}

/* The frame's block in place of the one on display; the turn stays. */
void put_frame_on_display(PreparedFrame *frame)
{
    if (viewer.dib)
        GlobalFree(viewer.dib);
    viewer.dib = frame->dib;
    viewer.dib_size = frame->dib_size;
    viewer.bits_offset = frame->bits_offset;
    viewer.bits = frame->dib + frame->bits_offset;
    play.shown = frame->index;
    release_file_pixels(&play.shown_file);
    play.shown_file = frame->file;
    frame->file = FileBlock{NULL, 0, 0, NULL};
    frame->dib = NULL;
    free_prepared(frame);
    InvalidateRect(play.window, NULL, FALSE);
}

/* Shows the ready frame, asks for the one after it and, while playing,
   sets the time for it. */
void show_ready_frame(int restart)
{
    play.show_on_arrival = 0;
    put_frame_on_display(&play.ready);
    uint32_t after = frame_after(play.shown);
    if (after == NO_FRAME) {
        play.finished = 1;
        return;
    }
    ask_for(after);
    if (!play.paused)
        schedule_next(play.shown, restart);
}

/* The worker's first word: an animation, or none (the still stays). */
void take_info(int32_t code)
{
    play.informed = 1;
    if (code != CONV_OK)
        return;
    play.animated = 1;
    if (play.default_is_frame) {
        play.shown = 0; /* the still on display is frame 0 */
        ask_for(1);
        schedule_next(0, 1);
    } else {
        play.show_on_arrival = 1;
        ask_for(0);
    }
}

/* A frame that can't be prepared ends the play where it is. */
void take_frame(PreparedFrame *frame)
{
    if (frame->request != exchange.asked || frame->index != play.next) {
        free_prepared(frame); /* asked for before another request */
        return;
    }
    if (frame->code != CONV_OK) {
        free_prepared(frame);
        play.finished = 1;
        stop_timer();
        return;
    }
    play.ready = *frame;
    if (play.show_on_arrival || play.due)
        show_ready_frame(play.show_on_arrival);
}

void restart_play(void)
{
    play.finished = 0;
    play.plays_done = 0;
    play.show_on_arrival = 1;
    ask_for(0);
}

void forget_play(void)
{
    HWND window = play.window;
    play = Play();
    play.window = window;
    play.shown = play.next = NO_FRAME;
    play.ready = NO_PREPARED;
    play.shown_file = FileBlock{NULL, 0, 0, NULL};
}

} // namespace

void begin_animation(HWND window)
{
    end_animation();
    if (viewer.properties.file_format != FORMAT_PNG || viewer.file_path[0] == '\0')
        return;
    if (!exchange_ready) {
        pthread_mutex_init(&exchange.lock, NULL);
        pthread_cond_init(&exchange.wake, NULL);
        exchange.slot = NO_PREPARED;
        exchange.wanted = NO_FRAME;
        exchange_ready = 1;
    }
    forget_play();
    play.window = window;
    copy_text(play.path, sizeof play.path, viewer.file_path);
    play.settings = viewer.decode;
    exchange.quit = 0;
    exchange.wanted = NO_FRAME;
    worker_thread = CreateThread(NULL, 0, animation_worker, NULL, 0, NULL);
    play.started = worker_thread != NULL;
}

void end_animation(void)
{
    if (!exchange_ready)
        return;
    if (play.started) {
        pthread_mutex_lock(&exchange.lock);
        exchange.quit = 1;
        pthread_cond_signal(&exchange.wake);
        pthread_mutex_unlock(&exchange.lock);
        WaitForSingleObject(worker_thread, INFINITE);
        CloseHandle(worker_thread);
        worker_thread = NULL;
    }
    stop_timer();
    free_prepared(&exchange.slot);
    free_prepared(&play.ready);
    release_file_pixels(&play.shown_file);
    exchange.asked++; /* a post still queued from before finds the slot empty */
    forget_play();
}

void animation_arrived(HWND window, WPARAM request)
{
    (void)window;
    (void)request; /* the slot says which request it answers */
    if (!play.started)
        return;
    pthread_mutex_lock(&exchange.lock);
    PreparedFrame frame = exchange.slot;
    exchange.slot = NO_PREPARED;
    pthread_mutex_unlock(&exchange.lock);
    if (frame.kind == PREPARED_INFO)
        take_info(frame.code);
    else if (frame.kind == PREPARED_FRAME)
        take_frame(&frame);
}

void animation_tick(HWND window)
{
    (void)window;
    stop_timer();
    if (!play.animated || play.paused || play.finished)
        return;
    if (play.ready.dib && play.ready.index == play.next)
        show_ready_frame(0);
    else
        play.due = 1;
}

int animation_playing(void)
{
    return play.animated;
}

int animation_paused(void)
{
    return play.animated && play.paused;
}

void toggle_animation_pause(HWND window)
{
    (void)window;
    if (!play.animated)
        return;
    if (!play.paused) {
        pause_animation();
        return;
    }
    play.paused = 0;
    if (play.finished)
        restart_play();
    else if (play.ready.dib)
        show_ready_frame(1);
    else
        play.show_on_arrival = 1;
}

void pause_animation(void)
{
    if (!play.animated)
        return;
    play.paused = 1;
    play.due = 0;
    stop_timer();
}

void animation_turned(void)
{
    if (!play.animated)
        return;
    pause_animation();
    if (play.next != NO_FRAME && !play.finished)
        ask_for(play.next); /* the frame ahead, turned as the image now is */
}

void step_animation(HWND window, int forward)
{
    (void)window;
    if (!play.animated || !play.paused)
        return;
    uint32_t count = play.frame_count;
    uint32_t target;
    if (play.shown == NO_FRAME)
        target = forward ? 0 : count - 1;
    else
        target = forward ? (play.shown + 1) % count : (play.shown + count - 1) % count;
    play.finished = 0;
    if (play.ready.dib && play.ready.index == target) {
        show_ready_frame(0);
        return;
    }
    play.show_on_arrival = 1;
    ask_for(target);
}

int animation_holds_slideshow(void)
{
    return play.animated && !play.paused && !play.finished && play.plays_done == 0;
}

int animation_waiting(void)
{
    if (!play.started)
        return 0;
    if (!play.informed)
        return 1;
    return play.animated && !play.finished && play.next != NO_FRAME && !play.ready.dib;
}

uint32_t animation_frame_shown(void)
{
    return play.shown;
}

int animation_frame_pixels(FileBlock *block)
{
    *block = FileBlock{NULL, 0, 0, NULL};
    const FileBlock *shown = &play.shown_file;
    if (!play.animated || shown->dib == NULL)
        return 0;
    BYTE *copy = (BYTE *)GlobalAlloc(GMEM_FIXED, shown->dib_size);
    if (copy == NULL)
        return 0;
    memcpy(copy, shown->dib, shown->dib_size);
    *block = FileBlock{NULL, shown->dib_size, shown->bits_offset, copy};
    if (!turn_as_shown(block)) {
        *block = FileBlock{NULL, 0, 0, NULL};
        return 0;
    }
    block->dib = block->own;
    return 1;
}
