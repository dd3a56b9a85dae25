"""What a screenshot of the demo's window shows, judged by kinds of pixels rather than exact
ones, so that a change of texture or a figure's step does not matter, only what a person sees.

  xvfb_demo_check.py SHOT.ppm LEFT TOP SCALE KIND...

LEFT, TOP and SCALE place the game's 640 x 480 screen in the picture. Each KIND is one check:
  title    the title picture fills the screen: a sky above, green ground below
  world    the world map fills the map area (above the panel's 96 rows), with figures of both
           players (the first player's red, the second's blue) and water somewhere in view
  combat   the combat map fills the map area: a close-up of grass, with no water in view
  message  a message box stands in the middle of the screen
  panel    the main panel fills the bottom rows
Exit status 0 when every check holds, 1 with a line for each one that does not.
"""
import sys


def load(path):
    data = open(path, 'rb').read()
    head = data.split(b'\n', 3)
    if head[0] != b'P6':
        sys.exit('%s is not a binary PPM' % path)
    width, height = map(int, head[1].split())
    return width, height, head[3]


def main():
    path, left, top, scale = sys.argv[1], *map(int, sys.argv[2:5])
    kinds = sys.argv[5:]
    width, height, pixels = load(path)

    def at(x, y):  # a game pixel's middle as red, green, blue
        wx, wy = left + x * scale + scale // 2, top + y * scale + scale // 2
        if not (0 <= wx < width and 0 <= wy < height):
            return (0, 0, 0)
        i = (wy * width + wx) * 3
        return tuple(pixels[i:i + 3])

    def area(x0, y0, x1, y1, step=2):
        return [at(x, y) for y in range(y0, y1, step) for x in range(x0, x1, step)]

    def share(points, test):
        return sum(1 for p in points if test(*p)) / max(1, len(points))

    def count(points, test):
        return sum(1 for p in points if test(*p))

    drawn = lambda r, g, b: r + g + b > 40
    grass = lambda r, g, b: g > r + 20 and g > b + 20
    water = lambda r, g, b: b > r + 60 and b > g + 40 and g > 40
    red_figure = lambda r, g, b: r > 120 and g < 60 and b < 60
    blue_figure = lambda r, g, b: b > 110 and r < 40 and g < 40
    sky = lambda r, g, b: b > 100 and b > r + 40

    failures = []
    whole = area(0, 0, 640, 480)
    map_area = area(0, 0, 640, 384)
    every_map_pixel = area(0, 0, 640, 384, 1)
    for kind in kinds:
        if kind == 'title':
            if share(whole, drawn) < 0.9:
                failures.append('the title does not fill the screen: %.2f drawn' % share(whole, drawn))
            if share(area(0, 0, 640, 160), sky) < 0.5:
                failures.append('no sky over the title: %.2f' % share(area(0, 0, 640, 160), sky))
            if share(area(0, 320, 640, 480), grass) < 0.5:
                failures.append('no green ground under the title: %.2f' % share(area(0, 320, 640, 480), grass))
        elif kind == 'world':
            if share(map_area, drawn) < 0.85:
                failures.append('the world map is not drawn: %.2f of the map area' % share(map_area, drawn))
            if count(every_map_pixel, red_figure) < 20:
                failures.append('no figure of the first player (red): %d pixels' % count(every_map_pixel, red_figure))
            if count(every_map_pixel, blue_figure) < 20:
                failures.append('no figure of the second player (blue): %d pixels' % count(every_map_pixel, blue_figure))
            if share(map_area, water) < 0.005:
                failures.append('no water in view: not the world map')
        elif kind == 'combat':
            if share(map_area, drawn) < 0.85:
                failures.append('the combat map is not drawn: %.2f of the map area' % share(map_area, drawn))
            if share(map_area, grass) < 0.6:
                failures.append('the combat map is not the close-up of grass: %.2f' % share(map_area, grass))
            if share(map_area, water) > 0.002:
                failures.append('water in view: the world map, not the combat map (%.3f)' % share(map_area, water))
        elif kind == 'message':
            box = area(140, 210, 500, 270)
            dark_blue = lambda r, g, b: r < 60 and g < 60 and 40 < b < 100 and b > r + 15
            if share(box, dark_blue) < 0.5:
                failures.append('no message box in the middle: %.2f of its colour' % share(box, dark_blue))
        elif kind == 'panel':
            band = area(0, 390, 640, 480)
            panel = lambda r, g, b: r < 50 and g < 50 and 25 < b < 80
            if share(band, panel) < 0.5:
                failures.append('no panel along the bottom: %.2f of its colour' % share(band, panel))
        else:
            failures.append('unknown check %s' % kind)
    for f in failures:
        print('FAIL: %s: %s' % (path, f))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
