#!/usr/bin/python3
"""Draws the setup program's pictures into assets/. Rerun it to regenerate them.

Usage: /usr/bin/python3 tools/make-assets.py [--out FOLDER] [--preview FILE]

Needs Debian's python3-pil and fonts-wqy-zenhei (tools/install-deps.sh installs both); run it with
/usr/bin/python3, which sees Debian's modules. The output is the same bytes on every run with the same package
versions: nothing random, no time stamps, fixed drawing order.

Every picture is named after the control that shows it. Screen pictures are 8-bit RGBA PNG files (colour type 6):

  main window FrmInstall (678 x 414, white)
    ImgBj.png          685 x 685  background: sky gradient, light haze, a wire globe and orbits, a horizon
    ImgBj2.png          29 x 34   tint layer, a white haze band stretched over the middle of the window
    ImgTitle.png       200 x 200  title: globe emblem with its "Q" tail, the name "Quorvel", a slogan
    ImgTip.png         530 x 20   welcome text
    ImgCommandOk.png   216 x 62   button "立即体验"
    ImgTip2.png        530 x 20   folder screen text ("安装目录：...")
    ImgInstall.png     216 x 62   button "开始安装"
    ImgPathChange.png  384 x 35   rounded field behind the install folder line
    ImgCzBj.png        355 x 12   progress bar track
    ImgCZ.png          342 x 12   progress bar fill (every column alike, so it stretches cleanly)
    ImgCZl.png          12 x 12   progress bar left cap
    ImgTip3.png        530 x 20   "正在安装，请稍候……"
    ImgTip4.png        530 x 20   "安装完成！..."
    CmdFinish.png      216 x 62   button "完成"
  statement window FrmPot
    CmdNext.png        180 x 67   button "下一步"
    Image1.png         708 x 1378 the installation statement, a long document
  both windows
    app.ico            window icon, 16, 24, 32, 48 and 64 pixels, 32-bit with alpha
    link.cur           link cursor of the change-folder label, a pointing hand, 32 x 32, hot spot at the finger tip

--preview FILE composes the main window's four screens and the statement window from these pictures (at their
places and opacities, text strips with their drop shadow) into one PNG to look at; it is not an asset.
"""
import argparse
import math
import os
import struct
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
CJK_FONT = '/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc'

# Supersampling factor of shapes and text: drawn this many times larger, then averaged down.
SS = 4

NAVY = (39, 64, 95)  # the text colour of the change-folder link
INK = (52, 72, 98)
BLUE_TOP = (72, 160, 255)
BLUE_BOTTOM = (22, 104, 222)
WHITE = (255, 255, 255)


# ---------------------------------------------------------------------------------------------------------------
# Small drawing helpers


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c0, c1, t):
    return tuple(int(round(lerp(x, y, t))) for x, y in zip(c0, c1))


def smoothstep(t):
    t = min(1.0, max(0.0, t))
    return t * t * (3 - 2 * t)


def ramp(stops, t):
    """Colour at t on a list of (position, colour) stops sorted by position."""
    if t <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return mix(c0, c1, (t - p0) / (p1 - p0))
    return stops[-1][1]


def vertical_gradient(size, stops):
    """RGB image whose rows follow the colour stops (positions in pixels), every column alike."""
    w, h = size
    column = Image.new('RGB', (1, h))
    column.putdata([ramp(stops, y + 0.5) for y in range(h)])
    return column.resize((w, h), Image.Resampling.NEAREST)


def vertical_ramp(size, full, clear, low=0):
    """A mask that is 255 at row full and falls to low at row clear (and beyond), every column alike."""
    h = size[1]
    column = Image.new('L', (1, h))
    column.putdata([int(round(lerp(255, low, smoothstep((y + 0.5 - full) / (clear - full))))) for y in range(h)])
    return column.resize(size, Image.Resampling.NEAREST)


def canvas(size):
    """A supersampled coverage mask and its drawing context."""
    mask = Image.new('L', (size[0] * SS, size[1] * SS), 0)
    return mask, ImageDraw.Draw(mask)


def down(mask):
    return mask.reduce(SS)


def s(*values):
    """Scales picture coordinates into the supersampled canvas."""
    return [v * SS for v in values]


def scale_alpha(mask, factor):
    return mask.point(lambda v: int(round(v * factor)))


def sbox(x0, y0, x1, y1):
    """A box in picture coordinates as the supersampled canvas's inclusive pixel box."""
    return [x0 * SS, y0 * SS, x1 * SS - 1, y1 * SS - 1]


def layer(color, mask):
    """An RGBA layer of one colour whose alpha is the mask."""
    im = Image.new('RGBA', mask.size, color + (0,))
    im.putalpha(mask)
    return im


def fill(base_rgba, color_image, mask):
    """Paints color_image (RGB or RGBA, same size) through mask onto base_rgba, straight alpha 'over'."""
    top = color_image.convert('RGBA')
    top.putalpha(ImageChops.multiply(top.getchannel('A'), mask))
    return Image.alpha_composite(base_rgba, top)


def font(size):
    return ImageFont.truetype(CJK_FONT, size, index=0, layout_engine=ImageFont.Layout.BASIC)


def text_mask(size, text, px, at=None, align='center', weight=1):
    """Coverage of a line of text of px pixels in a picture of the given size, drawn supersampled.

    weight is the stroke added around the glyphs in supersampled pixels (0 regular, 1 medium, 2 and more bold).
    Without at, the line's ink is centred in the picture; with it, at is the line's left end (align 'left') or
    middle (align 'center') on its baseline."""
    mask, draw = canvas(size)
    f = font(px * SS)
    if at is None:
        left, top, right, bottom = draw.textbbox((0, 0), text, font=f, stroke_width=weight)
        x = (size[0] * SS - (right - left)) / 2 - left
        y = (size[1] * SS - (bottom - top)) / 2 - top
        anchor = 'la'
    else:
        x, y = at[0] * SS, at[1] * SS
        anchor = 'ls' if align == 'left' else 'ms'
    draw.text((round(x), round(y)), text, font=f, fill=255, stroke_width=weight, stroke_fill=255, anchor=anchor)
    return down(mask)


def coarse(mask, steps=16):
    """The mask's coverage rounded to the given number of steps."""
    return mask.point(lambda v: int(round(round(v * steps / 255.0) * 255.0 / steps)))


def text_width(text, px, weight=1):
    f = font(px * SS)
    left, _, right, _ = f.getbbox(text, stroke_width=weight)
    return (right - left) / SS


def ellipse_points(cx, cy, rx, ry, angle_deg=0.0, start=0.0, end=360.0, steps=720):
    """Points of an ellipse arc, the ellipse turned by angle_deg about its centre."""
    a = math.radians(angle_deg)
    ca, sa = math.cos(a), math.sin(a)
    pts = []
    n = max(2, int(steps * (end - start) / 360.0))
    for i in range(n + 1):
        t = math.radians(start + (end - start) * i / n)
        x, y = rx * math.cos(t), ry * math.sin(t)
        pts.append((cx + x * ca - y * sa, cy + x * sa + y * ca))
    return pts


# ---------------------------------------------------------------------------------------------------------------
# The globe emblem: shared by the title picture, the window icon and the statement's header


def emblem(size, detail=True, radius=0.40, centre=0.50):
    """A blue globe with a light grid, a soft highlight and an orange tail that makes it a "Q". RGBA, size x size;
    radius and centre of the globe are fractions of the size."""
    w = h = size
    cx = cy = size * centre
    r = size * radius
    # Diagonal colour field of the disc, computed at the final size (it is smooth).
    px = []
    for y in range(h):
        for x in range(w):
            t = ((x - cx + r) + (y - cy + r)) / (4 * r)
            px.append(ramp([(0.0, (120, 214, 255)), (0.45, (46, 146, 240)), (1.0, (18, 80, 196))], t))
    field = Image.new('RGB', (w, h))
    field.putdata(px)

    disc, d = canvas((w, h))
    d.ellipse(sbox(cx - r, cy - r, cx + r, cy + r), fill=255)
    disc = down(disc)

    # The tail: a thick round-ended stroke from the inside of the disc out to the lower right, with a clear gap
    # cut around it into the disc.
    ang = math.radians(42)
    p0 = (cx + math.cos(ang) * r * 0.66, cy + math.sin(ang) * r * 0.66)
    p1 = (cx + math.cos(ang) * r * 1.16, cy + math.sin(ang) * r * 1.16)
    tail_w = r * 0.34
    gap_w = tail_w + max(1.0, r * 0.14)

    def stroke(width):
        m, dd = canvas((w, h))
        dd.line([tuple(s(*p0)), tuple(s(*p1))], fill=255, width=int(round(width * SS)))
        for p in (p0, p1):
            rr = width / 2
            dd.ellipse(sbox(p[0] - rr, p[1] - rr, p[0] + rr, p[1] + rr), fill=255)
        return down(m)

    tail = stroke(tail_w)
    gap = stroke(gap_w)
    disc = ImageChops.subtract(disc, gap)

    out = Image.new('RGBA', (w, h), (0, 0, 0, 0))
    out = fill(out, field, disc)

    if detail:
        # Grid: three latitudes and four meridians, clipped to the disc.
        grid, g = canvas((w, h))
        lw = max(1, int(round(size / 110.0 * SS)))
        for k in (-0.5, 0.0, 0.5):
            yy = cy + k * r
            half = math.sqrt(max(0.0, r * r - (k * r) ** 2))
            g.ellipse(sbox(cx - half, yy - half * 0.16, cx + half, yy + half * 0.16), outline=255, width=lw)
        for k in (0.3, 0.7):
            g.ellipse(sbox(cx - r * k, cy - r, cx + r * k, cy + r), outline=255, width=lw)
        g.line([tuple(s(cx, cy - r)), tuple(s(cx, cy + r))], fill=255, width=lw)
        grid = ImageChops.multiply(down(grid), disc)
        out = Image.alpha_composite(out, layer(WHITE, scale_alpha(grid, 0.45)))

    # Highlight: a soft light lens in the upper left.
    hi, hd = canvas((w, h))
    hd.ellipse(sbox(cx - r * 0.80, cy - r * 0.88, cx + r * 0.35, cy - r * 0.05), fill=255)
    hi = ImageChops.multiply(down(hi), disc)
    out = Image.alpha_composite(out, layer(WHITE, scale_alpha(hi, 0.22)))

    # The tail in warm orange, lighter at its root.
    tail_field = Image.new('RGB', (w, h))
    tail_px = []
    for y in range(h):
        for x in range(w):
            t = ((x - p0[0]) + (y - p0[1])) / max(1.0, (p1[0] - p0[0]) + (p1[1] - p0[1]))
            tail_px.append(ramp([(0.0, (255, 196, 64)), (1.0, (255, 122, 20))], t))
    tail_field.putdata(tail_px)
    out = fill(out, tail_field, tail)
    return out


# ---------------------------------------------------------------------------------------------------------------
# Main window pictures


def background():
    """ImgBj, 685 x 685, opaque. The window shows rows 72 to 485 of it (the control sits at y = -72)."""
    w = h = 685
    top = 72
    base = vertical_gradient((w, h), [
        (0, (150, 196, 243)), (top, (160, 203, 246)), (top + 140, (196, 225, 251)),
        (top + 290, (230, 242, 254)), (top + 414, (246, 250, 255)), (h, (250, 252, 255))])
    out = base.convert('RGBA')

    # A wide soft haze behind the title and the text.
    gx, gy, gr = 339.0, top + 170.0, 330.0
    haze = bytearray(w * h)
    for y in range(h):
        dy = (y - gy) / (gr * 0.75)
        for x in range(w):
            dx = (x - gx) / gr
            haze[y * w + x] = int(round(150 * (1.0 - smoothstep(math.sqrt(dx * dx + dy * dy)))))
    out = Image.alpha_composite(out, layer(WHITE, Image.frombytes('L', (w, h), bytes(haze))))

    # A wire globe on the right, partly outside the window, and two orbits crossing the sky.
    lines, d = canvas((w, h))
    gcx, gcy, r = 585.0, top + 120.0, 190.0
    lw = int(1.4 * SS)
    d.ellipse(sbox(gcx - r, gcy - r, gcx + r, gcy + r), outline=255, width=lw)
    for k in (-0.66, -0.33, 0.0, 0.33, 0.66):
        yy = gcy + k * r
        half = math.sqrt(r * r - (k * r) ** 2)
        d.ellipse(sbox(gcx - half, yy - half * 0.18, gcx + half, yy + half * 0.18), outline=255, width=lw)
    for k in (0.25, 0.55, 0.82):
        d.ellipse(sbox(gcx - r * k, gcy - r, gcx + r * k, gcy + r), outline=255, width=lw)
    d.line([tuple(s(gcx, gcy - r)), tuple(s(gcx, gcy + r))], fill=255, width=lw)
    globe_lines = scale_alpha(down(lines), 0.42)
    disc, dd = canvas((w, h))
    dd.ellipse(sbox(gcx - r, gcy - r, gcx + r, gcy + r), fill=255)
    out = Image.alpha_composite(out, layer(WHITE, scale_alpha(down(disc), 0.16)))
    out = Image.alpha_composite(out, layer(WHITE, globe_lines))

    orbit, od = canvas((w, h))
    for (rx, ry, ang, width) in ((470.0, 120.0, -12.0, 1.6), (560.0, 170.0, -8.0, 1.0)):
        pts = [tuple(s(*p)) for p in ellipse_points(300.0, top + 190.0, rx, ry, ang, 180.0, 360.0)]
        od.line(pts, fill=255, width=int(width * SS), joint='curve')
    out = Image.alpha_composite(out, layer(WHITE, scale_alpha(down(orbit), 0.5)))

    # Horizon: a huge lit globe rising from the bottom, its rim a thin bright line.
    hcx, hcy, hr = 339.0, top + 372.0 + 1400.0, 1400.0
    ground, gd = canvas((w, h))
    gd.ellipse(sbox(hcx - hr, hcy - hr, hcx + hr, hcy + hr), fill=255)
    out = Image.alpha_composite(out, layer((252, 254, 255), scale_alpha(down(ground), 0.75)))
    rim, rd = canvas((w, h))
    rd.ellipse(sbox(hcx - hr, hcy - hr, hcx + hr, hcy + hr), outline=255, width=int(1.5 * SS))
    out = Image.alpha_composite(out, layer((120, 180, 240), scale_alpha(down(rim), 0.55)))
    return out


def tint():
    """ImgBj2, 29 x 34, stretched to 753 x 318 at 20 %: a white haze band, clear at its top and bottom edges."""
    w, h = 29, 34
    rows = []
    for y in range(h):
        t = (y + 0.5) / h
        a = smoothstep(min(t, 1 - t) / 0.35)
        rows.append((255, 255, 255, int(round(255 * a))))
    column = Image.new('RGBA', (1, h))
    column.putdata(rows)
    return column.resize((w, h), Image.Resampling.NEAREST)


def title():
    """ImgTitle, 200 x 200: the emblem above the name and a slogan."""
    size = 200
    out = Image.new('RGBA', (size, size), (0, 0, 0, 0))
    # A faint round shadow under the emblem so it sits on the sky.
    sh, sd = canvas((size, size))
    sd.ellipse(sbox(58, 108, 142, 118), fill=255)
    shadow = down(sh).filter(ImageFilter.GaussianBlur(4))
    out = Image.alpha_composite(out, layer((20, 60, 120), scale_alpha(shadow, 0.12)))
    em = emblem(128)
    out.alpha_composite(em, (36, -6))
    name = text_mask((size, size), 'Quorvel', 38, at=(100, 150), weight=5)
    out = Image.alpha_composite(out, layer(NAVY, name))
    slogan = text_mask((size, size), '快速 · 安全 · 简洁', 13, at=(100, 183), weight=1)
    out = Image.alpha_composite(out, layer((70, 110, 160), slogan))
    return out


def text_strip(text, width=530, height=20, px=15):
    """A 530 x 20 text strip: transparent, one centred line of anti-aliased text."""
    return layer(NAVY, text_mask((width, height), text, px, weight=1))


def button(size, label, px):
    """A rounded, opaque button with transparent corners and a white label."""
    w, h = size
    out = Image.new('RGBA', size, (0, 0, 0, 0))
    body, d = canvas(size)
    radius = min(h / 2.0, 26.0)
    d.rounded_rectangle(sbox(0, 0, w, h), radius=radius * SS, fill=255)
    body = down(body)
    out = fill(out, vertical_gradient(size, [(0, BLUE_TOP), (h, BLUE_BOTTOM)]), body)
    # A thin rim, light along the top and darker along the bottom.
    edge, e = canvas(size)
    e.rounded_rectangle(sbox(0, 0, w, h), radius=radius * SS, outline=255, width=SS)
    edge = down(edge)
    top_edge = ImageChops.multiply(edge, vertical_ramp(size, 0, h * 0.55))
    out = Image.alpha_composite(out, layer(WHITE, scale_alpha(top_edge, 0.55)))
    bottom_edge = ImageChops.multiply(edge, vertical_ramp(size, h, h * 0.45))
    out = Image.alpha_composite(out, layer((10, 60, 150), scale_alpha(bottom_edge, 0.5)))
    # A soft gloss over the upper half.
    gloss, g = canvas(size)
    g.rounded_rectangle(sbox(3, 2, w - 3, h * 0.5), radius=(radius - 3) * SS, fill=255)
    gloss = ImageChops.multiply(down(gloss), vertical_ramp(size, 0, h * 0.5, low=40))
    out = Image.alpha_composite(out, layer(WHITE, scale_alpha(gloss, 0.18)))
    # The label, with a faint dark copy one pixel lower that lifts it off the blue.
    label_mask = text_mask(size, label, px, weight=3)
    under = Image.new('L', size, 0)
    under.paste(label_mask, (0, 1))
    out = Image.alpha_composite(out, layer((8, 50, 130), ImageChops.multiply(scale_alpha(under, 0.35), body)))
    out = Image.alpha_composite(out, layer(WHITE, label_mask))
    return out


def path_field():
    """ImgPathChange, 384 x 35, shown at 30 %: a rounded field behind the folder path and the change link."""
    size = (384, 35)
    out = Image.new('RGBA', size, (0, 0, 0, 0))
    body, d = canvas(size)
    d.rounded_rectangle(sbox(0, 0, 384, 35), radius=8 * SS, fill=255)
    out = fill(out, Image.new('RGB', size, (255, 255, 255)), down(body))
    rim, r = canvas(size)
    r.rounded_rectangle(sbox(0, 0, 384, 35), radius=8 * SS, outline=255, width=int(1.5 * SS))
    out = Image.alpha_composite(out, layer((40, 110, 200), down(rim)))
    return out


def bar_track():
    """ImgCzBj, 355 x 12: the groove of the progress bar."""
    size = (355, 12)
    out = Image.new('RGBA', size, (0, 0, 0, 0))
    body, d = canvas(size)
    d.rounded_rectangle(sbox(0, 0, 355, 12), radius=6 * SS, fill=255)
    body = down(body)
    out = fill(out, vertical_gradient(size, [(0, (150, 172, 200)), (12, (205, 220, 238))]), body)
    rim, r = canvas(size)
    r.rounded_rectangle(sbox(0, 0, 355, 12), radius=6 * SS, outline=255, width=SS)
    out = Image.alpha_composite(out, layer((90, 120, 160), scale_alpha(down(rim), 0.6)))
    return out


BAR_STOPS = [(0, (150, 215, 255)), (5, (52, 150, 245)), (12, (24, 100, 220))]


def bar_fill():
    """ImgCZ, 342 x 12: the fill, every column alike so that stretching it to any width keeps its look."""
    return vertical_gradient((342, 12), BAR_STOPS).convert('RGBA')


def bar_cap():
    """ImgCZl, 12 x 12: the rounded left end of the fill."""
    size = (12, 12)
    out = Image.new('RGBA', size, (0, 0, 0, 0))
    body, d = canvas(size)
    d.ellipse(sbox(0, 0, 12, 12), fill=255)
    d.rectangle(sbox(6, 0, 12, 12), fill=255)
    return fill(out, vertical_gradient(size, BAR_STOPS), down(body))


# ---------------------------------------------------------------------------------------------------------------
# The statement picture


STATEMENT = [
    ('p', '感谢您选择 Quorvel 浏览器！下面列出了安装程序会在您的计算机上做的全部事情。'),
    ('h', '一、安装目录'),
    ('p', '默认安装目录为：'),
    ('code', 'C:\\Program Files\\Quorvel3Vesk\\'),
    ('p', '在安装界面上点击“更换目录”可以选择其他位置，安装程序会在您选择的文件夹中建立“Quorvel3Vesk”文件夹'
          '并安装到其中；取消选择时恢复默认目录。如果安装目录已经存在，将直接使用，其中的同名文件会被替换。'),
    ('h', '二、建立的子文件夹'),
    ('p', '在安装目录中依次建立以下七个子文件夹：'),
    ('table', [('Apps\\', '应用程序'), ('Skin\\', '皮肤'), ('Skin\\User_Defined\\', '自定义皮肤'),
               ('User\\', '用户数据'), ('User\\QuickLink\\', '快捷链接'), ('User\\Temp\\', '临时文件'),
               ('User\\Temp\\DownloadApps\\', '下载的应用')]),
    ('h', '三、写入的文件'),
    ('table', [('Quorvel3Tolmish.exe', '浏览器主程序'), ('卸载Quorvel3Tolmish.exe', '卸载程序'),
               ('QuorvelUpdateMode.exe', '升级程序'), ('QuorvelAppDownloadMode.exe', '应用下载组件'),
               ('COMDLG32.OCX', '通用对话框控件')]),
    ('h', '四、通用对话框控件及其注册'),
    ('p', '浏览器的“打开”“另存为”等对话框需要通用对话框控件 COMDLG32.OCX。安装程序把它写入安装目录，'
          '并在同一目录中生成批处理文件 InstallComdlg32.bat，内容为：'),
    ('code', 'regsvr32/s COMDLG32.OCX'),
    ('p', '该批处理文件以最小化窗口运行，静默注册控件；安装的最后一步会删除它。'),
    ('h', '五、快捷方式'),
    ('p', '在桌面和“开始”菜单的“程序”文件夹中各建立一个快捷方式 Quorvel3Tolmish.lnk，'
          '指向安装目录中的 Quorvel3Tolmish.exe。'),
    ('h', '六、安装完成之后'),
    ('p', '点击“完成”后，安装程序启动 Quorvel 浏览器并打开主页，随即退出。需要卸载时，'
          '请运行安装目录中的“卸载Quorvel3Tolmish.exe”。'),
    ('h', '七、其他'),
    ('p', '除上述操作外，安装程序不会修改您计算机上的其他文件或设置，也不收集任何个人信息。'),
]

NO_LINE_START = set('，。、；：！？）》”’…—,.;:!?)')
NO_LINE_END = set('“‘（《(')


def wrap(text, px, width, weight):
    """Greedy line breaking for Chinese text: Latin words stay whole, no line opens on a closing mark or ends on an
    opening one."""
    tokens = []
    word = ''
    for ch in text:
        if ord(ch) < 128 and ch != ' ':
            word += ch
            continue
        if word:
            tokens.append(word)
            word = ''
        tokens.append(ch)
    if word:
        tokens.append(word)
    lines, line = [], ''
    for tok in tokens:
        if line and text_width(line + tok, px, weight) > width and tok not in NO_LINE_START:
            carry = ''
            while line and line[-1] in NO_LINE_END:
                carry, line = line[-1] + carry, line[:-1]
            lines.append(line.rstrip())
            line = carry + tok.lstrip()
        else:
            line += tok
    if line:
        lines.append(line)
    return lines


def statement():
    """Image1, 708 x 1378: the installation statement, shown in a 727 x 449 viewport with a scroll bar."""
    w, h = 708, 1378
    out = Image.new('RGBA', (w, h), (255, 255, 255, 255))
    margin = 44
    text_w = w - 2 * margin

    # Header band with the emblem and the title.
    band_h = 112
    band = vertical_gradient((w, band_h), [(0, (70, 156, 246)), (band_h, (28, 100, 210))]).convert('RGBA')
    out.alpha_composite(band, (0, 0))
    out.alpha_composite(emblem(96), (margin - 14, 18))
    head = text_mask((w, band_h), 'Quorvel 浏览器安装声明', 28, at=(margin + 96, 60), align='left', weight=4)
    out.alpha_composite(layer(WHITE, head), (0, 0))
    sub = text_mask((w, band_h), '开始安装之前，请花一分钟阅读本声明', 15, at=(margin + 96, 94), align='left', weight=1)
    out.alpha_composite(layer((225, 238, 255), sub), (0, 0))

    body_px, head_px, code_px = 15, 18, 15
    line_h, gap_p, gap_h = 24, 8, 14
    y = band_h + 20
    ink = Image.new('L', (w, h), 0)
    heads = Image.new('L', (w, h), 0)
    boxes = Image.new('L', (w, h), 0)
    accents = Image.new('L', (w, h), 0)

    def put(mask_image, text, px, x, baseline, weight):
        top = baseline - px - 6
        m = text_mask((w, px + 12), text, px, at=(x, px + 6), align='left', weight=weight)
        region = mask_image.crop((0, top, w, top + px + 12))
        mask_image.paste(ImageChops.lighter(region, m), (0, top))

    def box(top, bottom, color_level=255):
        m, d = canvas((w, bottom - top))
        d.rounded_rectangle(sbox(margin, 0, w - margin, bottom - top), radius=6 * SS, fill=color_level)
        boxes.paste(ImageChops.lighter(boxes.crop((0, top, w, bottom)), down(m)), (0, top))

    for kind, content in STATEMENT:
        if kind == 'h':
            y += gap_h
            m, d = canvas((w, line_h))
            d.rounded_rectangle(sbox(margin, 4, margin + 5, line_h - 4), radius=2 * SS, fill=255)
            accents.paste(down(m), (0, y))
            put(heads, content, head_px, margin + 14, y + 19, 3)
            y += line_h + 8
        elif kind == 'p':
            for ln in wrap(content, body_px, text_w, 1):
                put(ink, ln, body_px, margin, y + 18, 1)
                y += line_h
            y += gap_p
        elif kind == 'code':
            box(y, y + line_h + 8)
            put(heads, content, code_px, margin + 16, y + 21, 2)
            y += line_h + 8 + gap_p
        elif kind == 'table':
            rows = len(content)
            box(y, y + rows * line_h + 12)
            y += 6
            for name, what in content:
                put(heads, name, code_px, margin + 16, y + 18, 2)
                put(ink, what, body_px, margin + 300, y + 18, 1)
                y += line_h
            y += 6 + gap_p

    # Closing line above a thin rule at the foot of the page.
    foot = h - 70
    rule, rd = canvas((w, 2))
    rd.rectangle(sbox(margin, 0, w - margin, 1), fill=255)
    accents.paste(down(rule), (0, foot))
    put(ink, '阅读完毕后，请点击“下一步”开始安装。', body_px, margin, foot + 35, 1)
    if y > foot - 10:
        raise SystemExit('statement text runs %d pixels too long' % (y - foot + 10))

    # Sixteen steps of coverage look the same as 256 on text and keep this long picture small.
    out = Image.alpha_composite(out, layer((238, 245, 253), boxes))
    out = Image.alpha_composite(out, layer((40, 120, 230), accents))
    out = Image.alpha_composite(out, layer((64, 74, 90), coarse(ink)))
    out = Image.alpha_composite(out, layer(NAVY, coarse(heads)))
    return out


# ---------------------------------------------------------------------------------------------------------------
# Icon and cursor files


def icon_image(rgba, hotspot=None):
    """One 32-bit entry of an icon or cursor file: BITMAPINFOHEADER (doubled height), bottom-up BGRA rows with
    straight alpha, then the AND mask (1 where fully transparent)."""
    w, h = rgba.size
    header = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    data = rgba.tobytes()
    rows = []
    mask = bytearray()
    stride = ((w + 31) // 32) * 4
    for y in range(h - 1, -1, -1):
        row = data[y * w * 4:(y + 1) * w * 4]
        bgra = bytearray(len(row))
        bits = bytearray(stride)
        for x in range(w):
            r, g, b, a = row[x * 4:x * 4 + 4]
            if a == 0:
                r = g = b = 0
                bits[x // 8] |= 0x80 >> (x % 8)
            bgra[x * 4:x * 4 + 4] = bytes((b, g, r, a))
        rows.append(bytes(bgra))
        mask += bits
    return header + b''.join(rows) + bytes(mask)


def icon_file(images, kind=1, hotspot=(0, 0)):
    """An icon (kind 1) or cursor (kind 2) file of the given RGBA images."""
    entries = [icon_image(im) for im in images]
    out = struct.pack('<HHH', 0, kind, len(entries))
    offset = 6 + 16 * len(entries)
    for im, data in zip(images, entries):
        w, h = im.size
        a, b = (1, 32) if kind == 1 else hotspot
        out += struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, a, b, len(data), offset)
        offset += len(data)
    return out + b''.join(entries)


def app_icon():
    return icon_file([emblem(n, detail=n >= 32, radius=0.44, centre=0.47) for n in (16, 24, 32, 48, 64)])


def hand_cursor():
    """A white pointing hand with a dark outline, 32 x 32; returns the image and its hot spot (the finger tip)."""
    size = (32, 32)
    shape, d = canvas(size)

    def rr(box, radius):
        d.rounded_rectangle(sbox(*box), radius=radius * SS, fill=255)

    rr((11, 2, 15, 20), 2)            # index finger
    rr((15, 10, 19, 20), 2)           # middle finger
    rr((19, 11, 23, 21), 2)           # ring finger
    rr((23, 13, 26, 21), 1.5)         # little finger
    rr((11, 17, 26, 27), 3)           # palm
    rr((13, 25, 25, 30), 1)           # wrist
    # Thumb, bent up along the palm.
    d.line([tuple(s(7, 17.5)), tuple(s(12, 23))], fill=255, width=4 * SS)
    d.ellipse(sbox(5, 15.5, 9, 19.5), fill=255)
    inside = shape.copy()
    # Outline: the shape grown by one pixel in every direction.
    grown = shape
    for _ in range(SS):
        grown = grown.filter(ImageFilter.MaxFilter(3))
    outline_cov = down(grown)
    fill_cov = down(inside)
    out = Image.new('RGBA', size, (0, 0, 0, 0))
    out = Image.alpha_composite(out, layer((0, 0, 0), outline_cov))
    out = Image.alpha_composite(out, layer(WHITE, fill_cov))
    # Lines between the fingers, from each shorter finger's top down to the knuckles.
    seams, sd = canvas(size)
    for x, top in ((15, 10), (19, 11), (23, 13)):
        sd.rectangle(sbox(x, top + 1, x + 1, 17), fill=255)
    out = Image.alpha_composite(out, layer((0, 0, 0), down(seams)))
    return out, (13, 1)


# ---------------------------------------------------------------------------------------------------------------
# Files and the preview


PICTURES = [
    ('ImgBj', (685, 685), background),
    ('ImgBj2', (29, 34), tint),
    ('ImgTitle', (200, 200), title),
    ('ImgTip', (530, 20), lambda: text_strip('欢迎使用 Quorvel 浏览器 —— 更快、更安全、更简洁的上网体验')),
    ('ImgCommandOk', (216, 62), lambda: button((216, 62), '立即体验', 22)),
    ('ImgTip2', (530, 20), lambda: text_strip('安装目录：可点击“更换目录”另选位置，确认后点击“开始安装”')),
    ('ImgInstall', (216, 62), lambda: button((216, 62), '开始安装', 22)),
    ('ImgPathChange', (384, 35), path_field),
    ('ImgCzBj', (355, 12), bar_track),
    ('ImgCZ', (342, 12), bar_fill),
    ('ImgCZl', (12, 12), bar_cap),
    ('ImgTip3', (530, 20), lambda: text_strip('正在安装，请稍候……')),
    ('ImgTip4', (530, 20), lambda: text_strip('安装完成！点击“完成”，开始您的 Quorvel 之旅')),
    ('CmdFinish', (216, 62), lambda: button((216, 62), '完成', 22)),
    ('CmdNext', (180, 67), lambda: button((180, 67), '下一步', 22)),
    ('Image1', (708, 1378), statement),
]



def compose_preview(pics):
    """The main window's screens and the statement window, as the program composes them, side by side."""
    label_font = font(12)

    def window(size, color=(255, 255, 255)):
        return Image.new('RGBA', size, color + (255,))

    def show(win, name, pos, opacity, size=None, shadow=None):
        pic = pics[name]
        if size and size != pic.size:
            pic = pic.resize(size, Image.Resampling.NEAREST)
        x, y = pos
        if shadow:
            # A box blur of the alpha over (2 * depth + 1) squared pixels, centred under the picture and clipped
            # to the control's rectangle.
            depth, color, shadow_opacity = shadow
            d = 2 * depth
            a = Image.new('L', (pic.width + 2 * d, pic.height + 2 * d), 0)
            a.paste(pic.getchannel('A'), (d, d))
            if depth:
                a = a.filter(ImageFilter.BoxBlur(depth))
            a = a.crop((d, d, d + pic.width, d + pic.height))
            clip = Image.new('RGBA', win.size, (0, 0, 0, 0))
            clip.paste(layer(color, scale_alpha(a, shadow_opacity * opacity / 10000.0)), (x, y))
            win.alpha_composite(clip)
        lay = Image.new('RGBA', win.size, (0, 0, 0, 0))
        lay.paste(pic.copy() if opacity >= 100 else
                  Image.merge('RGBA', pic.split()[:3] + (scale_alpha(pic.getchannel('A'), opacity / 100.0),)),
                  (x, y))
        win.alpha_composite(lay)

    def label(win, text, pos, color, underline=False, right=None):
        d = ImageDraw.Draw(win)
        x, y = pos
        if right is not None:
            x = right - d.textlength(text, font=label_font)
        d.text((x, y + 1), text, font=label_font, fill=color + (255,))
        if underline:
            width = d.textlength(text, font=label_font)
            d.line([(x, y + 15), (x + width, y + 15)], fill=color + (255,))

    text_shadow = (3, (0x40, 0x40, 0x40), 50)
    pressed_shadow = (0, (0, 0, 0), 50)

    def base():
        win = window((678, 414))
        show(win, 'ImgBj', (0, -72), 100)
        show(win, 'ImgBj2', (-36, 48), 20, (753, 318))
        show(win, 'ImgTitle', (232, 52), 100)
        label(win, '版本:(3.1.5)', (16, 388), (0x80, 0x80, 0x80))
        return win

    welcome = base()
    show(welcome, 'ImgTip', (80, 260), 80, shadow=text_shadow)
    show(welcome, 'ImgCommandOk', (227, 296), 80)

    pressed = base()
    show(pressed, 'ImgTip', (80, 260), 80, shadow=text_shadow)
    show(pressed, 'ImgCommandOk', (227, 296), 50, shadow=pressed_shadow)

    folder = base()
    show(folder, 'ImgTip2', (80, 260), 80, shadow=text_shadow)
    show(folder, 'ImgInstall', (440, 296), 80)
    show(folder, 'ImgPathChange', (40, 307), 30)
    label(folder, 'C:\\Program Files\\Quorvel3Vesk\\', (52, 316), (0, 0, 0))
    label(folder, '更换目录', (364, 316), (0x27, 0x40, 0x5F), underline=True)

    installing = base()
    show(installing, 'ImgCzBj', (164, 312), 50)
    show(installing, 'ImgCZ', (176, 312), 50, (180, 12))
    show(installing, 'ImgCZl', (164, 312), 50)
    show(installing, 'ImgTip3', (70, 260), 100, shadow=text_shadow)

    finished = base()
    show(finished, 'ImgTip4', (80, 260), 80, shadow=text_shadow)
    show(finished, 'CmdFinish', (227, 296), 80)

    pot = window((754, 580))
    d = ImageDraw.Draw(pot)
    d.text((20, 16), '安装使用Quorvel浏览器会对您的计算机做哪些操作？', font=font(16), fill=(0, 0, 0, 255))
    d.rectangle((11, 51, 11 + 728, 51 + 450), outline=(0x9D, 0xAE, 0xC4, 255))
    pot.paste(pics['Image1'].crop((0, 0, 708, 449)), (12, 52))
    d.rectangle((12 + 708, 52, 12 + 726, 52 + 448), fill=(232, 232, 232, 255))
    d.rectangle((12 + 709, 52 + 19, 12 + 725, 52 + 19 + 160), fill=(190, 190, 190, 255))
    show(pot, 'CmdNext', (548, 508), 70)

    cell_w, cell_h = 770, 600
    sheet = Image.new('RGBA', (cell_w * 2, cell_h * 3), (60, 60, 60, 255))
    for i, win in enumerate((welcome, folder, installing, finished, pressed, pot)):
        sheet.paste(win, ((i % 2) * cell_w + 8, (i // 2) * cell_h + 8))
    return sheet


def save_png(image, path):
    assert image.mode == 'RGBA'
    image.save(path, format='PNG', optimize=True)


def main():
    parser = argparse.ArgumentParser(description='Draws the setup program\'s pictures.')
    parser.add_argument('--out', default=os.path.join(ROOT, 'assets'), help='output folder (default: assets/)')
    parser.add_argument('--preview', help='also compose the screens into this PNG file')
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    made = {}
    for name, size, draw in PICTURES:
        image = draw()
        if image.size != size:
            raise SystemExit('%s is %dx%d, expected %dx%d' % ((name,) + image.size + size))
        save_png(image, os.path.join(args.out, name + '.png'))
        made[name] = image
    with open(os.path.join(args.out, 'app.ico'), 'wb') as f:
        f.write(app_icon())
    hand, hotspot = hand_cursor()
    with open(os.path.join(args.out, 'link.cur'), 'wb') as f:
        f.write(icon_file([hand], kind=2, hotspot=hotspot))
    if args.preview:
        compose_preview(made).save(args.preview)
    return 0


if __name__ == '__main__':
    sys.exit(main())
