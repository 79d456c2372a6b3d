/*
 * Lays out a single line of text with Pango and HarfBuzz and turns the result into JUCE typefaces
 * and glyphs. A process-wide layouter, held under one mutex, starts Pango on first use and shapes
 * each line once at a fixed reference size. The immutable result is cached by family and text, and
 * every font file it uses is wrapped as a typeface whose outlines HarfBuzz draws. Positions are
 * kept in ems, so drawing, caret placement and hit testing scale them by the requested height
 * times the family's em-per-height ratio. The fallback typeface fits this into JUCE's
 * one-glyph-per-character model by numbering whole shaping clusters as glyphs with prebuilt
 * outlines.
 */
#include "platform/TextLayout.h"

#include "core/GraphemeClusters.h"
#include "platform/LoadedLibraries.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <pango/pangofc-font.h>
#include <pango/pangoft2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

namespace scrivola
{

// Owns a reference to a HarfBuzz face and a font at the face's own unit scale, and releases both
// on destruction, font first.
struct ShapedTypeface::Face
{
    // The extra face reference keeps the face alive after the Pango font it came from is gone. The
    // members initialise in declaration order, so face is set before font and unitsPerEm read it.
    explicit Face (hb_face_t* faceToKeep)
        : face (hb_face_reference (faceToKeep)), font (hb_font_create (face)), unitsPerEm ((float) hb_face_get_upem (face))
    {
    }

    ~Face()
    {
        hb_font_destroy (font);
        hb_face_destroy (face);
    }

    hb_face_t* face;
    hb_font_t* font; // at a scale of the face's units
    float unitsPerEm;
};

namespace
{
    // Lines are shaped at this em size in pixels and scaled to any other, so that one
    // shaping serves every size; Pango rounds none of its positions.
    constexpr double referenceEm = 1000.0;
    // Pango reports sizes in Pango units, PANGO_SCALE of them per pixel, so a Pango width divided
    // by this is an advance in ems. For example, with PANGO_SCALE at 1024, a width of 512000 is
    // half an em.
    constexpr float pangoUnitsPerEm = (float) (referenceEm * PANGO_SCALE);

    // Lines kept for drawing again; beyond this many, or this much text, the cache starts afresh.
    constexpr size_t cachedLines = 20000;
    // 4 << 20 is 4194304 bytes, counted over the cache's keys.
    constexpr size_t cachedBytes = 4 << 20;

    // Outlines in ems, y down, from HarfBuzz's drawing in font units, y up.
    struct OutlineDrawing
    {
        juce::Path& path;
        float scale;
        // Scales by 1/unitsPerEm and flips y. With 2048 units per em, the point (1024, 2048)
        // becomes (0.5, -1).
        juce::Point<float> at (float x, float y) const { return { x * scale, -y * scale }; }
    };

    // HarfBuzz hands the drawing back as void*, so the data given to hb_font_get_glyph_shape must
    // be an OutlineDrawing.
    OutlineDrawing& drawingOf (void* data) { return *static_cast<OutlineDrawing*> (data); }

    // Builds the callback table that replays HarfBuzz outline commands into a JUCE path. It is
    // made immutable because getOutlineForGlyph keeps one in a static and shares it across calls.
    hb_draw_funcs_t* makeOutlineFunctions()
    {
        auto* functions = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func (functions, [] (hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*)
        {
            auto& d = drawingOf (data);
            d.path.startNewSubPath (d.at (x, y));
        }, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func (functions, [] (hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*)
        {
            auto& d = drawingOf (data);
            d.path.lineTo (d.at (x, y));
        }, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func (functions, [] (hb_draw_funcs_t*, void* data, hb_draw_state_t*,
                                                            float cx, float cy, float x, float y, void*)
        {
            auto& d = drawingOf (data);
            d.path.quadraticTo (d.at (cx, cy), d.at (x, y));
        }, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func (functions, [] (hb_draw_funcs_t*, void* data, hb_draw_state_t*,
                                                        float c1x, float c1y, float c2x, float c2y, float x, float y, void*)
        {
            auto& d = drawingOf (data);
            d.path.cubicTo (d.at (c1x, c1y), d.at (c2x, c2y), d.at (x, y));
        }, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func (functions, [] (hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*)
        {
            drawingOf (data).path.closeSubPath();
        }, nullptr, nullptr);
        hb_draw_funcs_make_immutable (functions);
        return functions;
    }

    // Decodes the code point that starts at a byte offset; the offset must fall on a character
    // boundary inside the text, as the cluster offsets from Pango do.
    juce::juce_wchar characterAt (const std::string& utf8, int offset)
    {
        return juce::CharPointer_UTF8 (utf8.data() + offset).getAndAdvance();
    }

    // Pango's objects are used by one thread at a time, under the lock; the lines and
    // typefaces it makes are immutable and drawn by any.
    struct Layouter
    {
        // find holds this for the whole of a layout, so the Pango objects, both caches and the
        // typeface map are touched by one thread at a time.
        std::mutex lock;
        PangoContext* context = nullptr;
        PangoLayout* layout = nullptr;
        std::map<std::string, juce::Typeface::Ptr> typefaces;               // by file and face index
        std::unordered_map<std::string, std::shared_ptr<const ShapedLine>> lines; // by family and text
        size_t linesBytes = 0;                                                 // of the lines' texts
        std::map<juce::String, float> emPerHeight;                             // by family

        bool start()
        {
            std::string error;
            if (! loadPango (error))
                return false;
            auto* fontMap = pango_ft2_font_map_new();
            context = pango_font_map_create_context (fontMap);
            g_object_unref (fontMap); // the context keeps it
            pango_context_set_round_glyph_positions (context, false);
            layout = pango_layout_new (context);
            pango_layout_set_single_paragraph_mode (layout, true);
            return true;
        }

        // Returns one typeface per font file and face index, shared by every run and size; null
        // when the font has no fontconfig pattern or file.
        juce::Typeface::Ptr typefaceOf (PangoFont* font)
        {
            auto* pattern = pango_fc_font_get_pattern (reinterpret_cast<PangoFcFont*> (font));
            FcChar8* file = nullptr;
            int index = 0;
            if (pattern == nullptr || FcPatternGetString (pattern, FC_FILE, 0, &file) != FcResultMatch)
                return nullptr;
            // The index stays 0 when the pattern names none.
            FcPatternGetInteger (pattern, FC_INDEX, 0, &index);
            FcChar8* family = nullptr;
            FcPatternGetString (pattern, FC_FAMILY, 0, &family);

            const std::string path (reinterpret_cast<const char*> (file));
            // For a new key, operator[] inserts a null entry, which the lines below fill.
            auto& typeface = typefaces[path + "#" + std::to_string (index)];
            if (typeface == nullptr)
                typeface = new ShapedTypeface (std::make_unique<ShapedTypeface::Face> (hb_font_get_face (pango_font_get_hb_font (font))),
                                               path, index, family != nullptr ? reinterpret_cast<const char*> (family) : "");
            return typeface;
        }

        // JUCE's font height is the font's ascent plus descent: so many ems in the family's own font.
        float findEmPerHeight (const juce::String& family, PangoFontDescription* description)
        {
            auto found = emPerHeight.find (family);
            if (found != emPerHeight.end())
                return found->second;

            float ems = 1.0f;
            if (auto* font = pango_font_map_load_font (pango_context_get_font_map (context), context, description))
            {
                if (auto typeface = typefaceOf (font))
                {
                    const float height = typeface->getAscent() + typeface->getDescent();
                    if (height > 0.0f)
                        ems = 1.0f / height;
                }
                // pango_font_map_load_font returned a new reference, released here.
                g_object_unref (font);
            }
            emPerHeight[family] = ems;
            return ems;
        }

        std::shared_ptr<const ShapedLine> layOut (const juce::String& text, const juce::String& family)
        {
            auto line = std::make_shared<ShapedLine>();
            line->text = text.toStdString();
            const auto& utf8 = line->text;

            auto* description = pango_font_description_from_string (family.toRawUTF8());
            // Sets an absolute size in Pango units, making one em referenceEm pixels.
            pango_font_description_set_absolute_size (description, pangoUnitsPerEm);
            // Read before the description is freed; the layout keeps its own copy once it has been
            // set.
            line->emPerHeight = findEmPerHeight (family, description);
            pango_layout_set_font_description (layout, description);
            pango_font_description_free (description);
            pango_layout_set_text (layout, utf8.data(), (int) utf8.size());

            float penX = 0.0f;
            std::vector<ClusterBox> shapingClusters; // each glyph's, drawn or not
            // The line's runs are ordered left to right, so penX advances in visual order. Each
            // glyph's advance is counted even when the glyph draws nothing.
            if (auto* layoutLine = pango_layout_get_line_readonly (layout, 0))
            {
                for (auto* item = layoutLine->runs; item != nullptr; item = item->next)
                {
                    const auto* glyphItem = static_cast<const PangoGlyphItem*> (item->data);
                    const auto* glyphs = glyphItem->glyphs;
                    ShapedRun run;
                    run.typeface = typefaceOf (glyphItem->item->analysis.font);
                    // An odd bidi embedding level means right to left.
                    run.rightToLeft = (glyphItem->item->analysis.level & 1) != 0;
                    run.textStart = glyphItem->item->offset;
                    run.textEnd = glyphItem->item->offset + glyphItem->item->length;
                    for (int i = 0; i < glyphs->num_glyphs; ++i)
                    {
                        const auto& glyph = glyphs->glyphs[i];
                        const float advance = (float) glyph.geometry.width / pangoUnitsPerEm;
                        // log_clusters gives byte offsets within the item; adding the item's
                        // offset gives an offset into the whole text. Every glyph gets a box here,
                        // drawn or not.
                        shapingClusters.push_back ({ glyphItem->item->offset + glyphs->log_clusters[i], 0,
                                                     penX, penX + advance, run.rightToLeft });
                        // Empty glyphs and those of characters no font has draw nothing.
                        if (run.typeface != nullptr && glyph.glyph != PANGO_GLYPH_EMPTY && (glyph.glyph & PANGO_GLYPH_UNKNOWN_FLAG) == 0)
                            run.glyphs.push_back ({ glyph.glyph,
                                                    penX + (float) glyph.geometry.x_offset / pangoUnitsPerEm,
                                                    (float) glyph.geometry.y_offset / pangoUnitsPerEm,
                                                    advance,
                                                    glyphItem->item->offset + glyphs->log_clusters[i] });
                        penX += advance;
                    }
                    // A run with no glyph to draw is dropped, but its advance has already been
                    // added to penX.
                    if (! run.glyphs.empty())
                        line->runs.push_back (std::move (run));
                }
            }
            line->width = penX;
            // The order matters: findClusterBoxes needs the cluster starts, and glyphsToDraw reads
            // the runs already stored in the line.
            line->clusterStarts = findClusterStarts (utf8);
            line->clusterBoxes = findClusterBoxes (line->clusterStarts, std::move (shapingClusters));
            line->glyphs = glyphsToDraw (*line);
            return line;
        }

        // Each glyph with the characters of its shaping cluster on the cluster's first glyph.
        static std::vector<GlyphToDraw> glyphsToDraw (const ShapedLine& line)
        {
            std::set<int> clusterStarts;
            for (const auto& run : line.runs)
                for (const auto& glyph : run.glyphs)
                    clusterStarts.insert (glyph.cluster);

            std::vector<GlyphToDraw> glyphs;
            std::set<int> clustersGiven;
            for (const auto& run : line.runs)
                for (const auto& glyph : run.glyphs)
                {
                    GlyphToDraw toDraw { run.typeface, (int) glyph.index, glyph.x, glyph.y, {}, false };
                    // Whether a glyph is whitespace is decided by the first character of its
                    // cluster.
                    toDraw.isWhitespace = juce::CharacterFunctions::isWhitespace (characterAt (line.text, glyph.cluster));
                    if (clustersGiven.insert (glyph.cluster).second)
                    {
                        const auto next = clusterStarts.upper_bound (glyph.cluster);
                        const int end = next != clusterStarts.end() ? *next : (int) line.text.size();
                        toDraw.text = line.text.substr ((size_t) glyph.cluster, (size_t) (end - glyph.cluster));
                    }
                    glyphs.push_back (std::move (toDraw));
                }
            return glyphs;
        }

        // The grapheme clusters' boxes from the glyphs' (start, left, right): a cluster
        // takes the glyphs whose characters start in it; the clusters that one glyph
        // draws together, as in a ligature, share its width in equal parts.
        static std::vector<ClusterBox> findClusterBoxes (const std::vector<int>& starts, std::vector<ClusterBox> glyphs)
        {
            std::vector<ClusterBox> boxes;
            if (starts.size() < 2)
                return boxes;
            for (size_t i = 0; i + 1 < starts.size(); ++i)
                boxes.push_back ({ starts[i], starts[i + 1], 0, 0, false });

            // Excludes the final end entry, so offsets at or past the end map to the last cluster.
            // With starts {0,3,6,9}, offset 4 gives 1 and offset 10 gives 2.
            auto clusterOf = [&] (int offset)
            {
                return (size_t) (std::upper_bound (starts.begin(), starts.end() - 1, offset) - starts.begin()) - 1;
            };

            // Glyphs of one shaping cluster stand together: merge them first.
            std::map<int, ClusterBox> shaping;
            for (const auto& glyph : glyphs)
            {
                // Keyed by start offset, so the map is walked in text order whatever the
                // direction.
                auto [found, isNew] = shaping.try_emplace (glyph.start, glyph);
                if (! isNew)
                {
                    found->second.left = std::min (found->second.left, glyph.left);
                    found->second.right = std::max (found->second.right, glyph.right);
                }
            }

            std::vector<bool> placed (boxes.size(), false);
            for (auto it = shaping.begin(); it != shaping.end(); ++it)
            {
                const auto next = std::next (it);
                // A shaping cluster runs up to the next one's start, or to the text's end for the
                // last.
                const int end = next != shaping.end() ? next->first : starts.back();
                const auto first = clusterOf (it->first);
                auto last = clusterOf (std::max (it->first, end - 1));
                const auto& glyph = it->second;
                // A 0.9-em ligature over three grapheme clusters gives each one 0.3 em. Right to
                // left, the first cluster in the text takes the rightmost share.
                const float share = (glyph.right - glyph.left) / (float) (last - first + 1);
                for (auto k = first; k <= last; ++k)
                {
                    const auto step = (float) (k - first);
                    const float left = glyph.rightToLeft ? glyph.right - share * (step + 1) : glyph.left + share * step;
                    auto& box = boxes[k];
                    // A grapheme cluster reached by more than one shaping cluster gets the union
                    // of their shares.
                    if (! placed[k])
                    {
                        box.left = left;
                        box.right = left + share;
                        box.rightToLeft = glyph.rightToLeft;
                        placed[k] = true;
                    }
                    else
                    {
                        box.left = std::min (box.left, left);
                        box.right = std::max (box.right, left + share);
                    }
                }
            }
            return boxes;
        }

        // The same user-perceived characters as the engines count (Pango's own cursor
        // positions split Indic conjuncts).
        static std::vector<int> findClusterStarts (const std::string& utf8)
        {
            std::wstring characters;
            std::vector<int> characterStarts;
            for (auto pointer = juce::CharPointer_UTF8 (utf8.data()); ! pointer.isEmpty();)
            {
                characterStarts.push_back ((int) (pointer.getAddress() - utf8.data()));
                characters.push_back ((wchar_t) pointer.getAndAdvance());
            }
            characterStarts.push_back ((int) utf8.size());

            std::vector<int> starts;
            for (size_t i = 0; i < characters.size(); i += clusterLength (characters, i))
                starts.push_back (characterStarts[i]);
            starts.push_back ((int) utf8.size());
            return starts;
        }

        // A Pango that cannot start yields an empty line, which is not cached, so the next call
        // tries again. The key joins family and text with a newline.
        std::shared_ptr<const ShapedLine> find (const juce::String& text, const juce::String& family)
        {
            std::lock_guard<std::mutex> guard (lock);
            if (context == nullptr && ! start())
                return std::make_shared<ShapedLine>();

            const auto key = family.toStdString() + '\n' + text.toStdString();
            // For a new key this inserts a null entry, which tells the code below that layout is
            // still needed.
            auto& line = lines[key];
            if (line != nullptr)
                return line;

            // linesBytes counts key bytes only. Once either limit is passed, the whole cache is
            // dropped and only the new key is counted. The line is stored through lines[key] again
            // because clear() invalidates the reference taken earlier. Lines already handed out
            // stay alive through their shared pointers.
            auto laidOut = layOut (text, family);
            linesBytes += key.size();
            if (lines.size() > cachedLines || linesBytes > cachedBytes)
            {
                lines.clear();
                linesBytes = key.size();
            }
            return lines[key] = std::move (laidOut);
        }
    };

    Layouter& getLayouter()
    {
        // JUCE's own typefaces come first, so that JUCE's count of live typefaces,
        // made with the first one, outlives the layouter's at exit.
        getMonospacedFamily();
        static Layouter layouter;
        return layouter;
    }

}

//==============================================================================
ShapedTypeface::ShapedTypeface (std::unique_ptr<Face> faceToUse, const std::string& fileName, int index,
                                const std::string& familyName)
    // Each font file names its own typeface: JUCE's glyph cache tells fonts apart by name.
    : juce::Typeface ("Shaped " + juce::String (fileName) + "#" + juce::String (index), "Regular"),
      face (std::move (faceToUse)), file (fileName), faceIndex (index), family (familyName)
{
    // Converts to ems, negating the descender because HarfBuzz gives it below the baseline as a
    // negative value. An ascender of 1900 and a descender of -500 at 2048 units per em give about
    // 0.928 and 0.244. If the extents are unavailable, ascent and descent keep their initial
    // values.
    hb_font_extents_t extents {};
    if (hb_font_get_h_extents (face->font, &extents) && face->unitsPerEm > 0.0f)
    {
        ascent = (float) extents.ascender / face->unitsPerEm;
        descent = (float) -extents.descender / face->unitsPerEm;
    }
}

ShapedTypeface::~ShapedTypeface() = default;

bool ShapedTypeface::getOutlineForGlyph (int glyphIndex, juce::Path& path)
{
    // Built once on first use and shared by every typeface.
    static hb_draw_funcs_t* const functions = makeOutlineFunctions();
    // Draws in ems, y down; a glyph without an outline leaves the path as it was, and the call
    // still returns true.
    OutlineDrawing drawing { path, 1.0f / face->unitsPerEm };
    hb_font_get_glyph_shape (face->font, (hb_codepoint_t) glyphIndex, functions, &drawing);
    return true;
}

//==============================================================================
void drawGlyphs (juce::Graphics& g, const std::vector<GlyphToDraw>& glyphs, float em, float x, float baseline)
{
    // A recording context is told each glyph's characters before the glyph.
    auto* recorder = dynamic_cast<ShapedTextRecorder*> (&g.getInternalContext());
    // For a plain context, the glyphs are collected and drawn together at the end. A recording
    // context gets each glyph drawn at once, straight after being told its text, and then this
    // arrangement stays empty.
    juce::GlyphArrangement arrangement;
    juce::Font font;
    const juce::Typeface* fontTypeface = nullptr;
    for (const auto& glyph : glyphs)
    {
        // Whitespace glyphs are skipped, since they draw nothing.
        if (glyph.isWhitespace)
            continue;
        // A new Font is made only when the typeface changes between glyphs.
        if (glyph.typeface.get() != fontTypeface)
        {
            font = juce::Font (glyph.typeface).withHeight (em);
            fontTypeface = glyph.typeface.get();
        }
        // Scales em positions to pixels: a glyph at 2.5 ems with em 16 and x 10 lands at 50.
        const juce::PositionedGlyph positioned (font, 0, glyph.index, x + glyph.x * em, baseline + glyph.y * em, 0.0f, false);
        if (recorder != nullptr)
        {
            recorder->setNextGlyphText (glyph.text);
            positioned.draw (g);
        }
        else
        {
            arrangement.addGlyph (positioned);
        }
    }
    arrangement.draw (g);
}

void ShapedLine::addTo (juce::GlyphArrangement& arrangement, float height, float x, float baseline) const
{
    // A height of 12 with emPerHeight 0.833 gives a 10-pixel em.
    const float em = height * emPerHeight;
    juce::Font font;
    const juce::Typeface* fontTypeface = nullptr;
    for (const auto& glyph : glyphs)
    {
        if (glyph.typeface.get() != fontTypeface)
        {
            font = juce::Font (glyph.typeface).withHeight (em);
            fontTypeface = glyph.typeface.get();
        }
        // Unlike drawGlyphs, whitespace glyphs are kept, marked as whitespace, so the arrangement
        // still holds one entry per shaped glyph.
        arrangement.addGlyph (juce::PositionedGlyph (font, 0, glyph.index, x + glyph.x * em, baseline + glyph.y * em, 0.0f,
                                                     glyph.isWhitespace));
    }
}

// The caret before a cluster sits on its leading edge: left for left-to-right, right for
// right-to-left. An offset at or past the end takes the trailing edge of the last cluster. Returns
// 0 for an empty line.
float ShapedLine::getCaretX (int offset) const
{
    if (clusterBoxes.empty())
        return 0.0f;
    if (offset >= clusterBoxes.back().end)
    {
        const auto& last = clusterBoxes.back();
        return last.rightToLeft ? last.left : last.right;
    }
    // Finds the last box that starts at or before the offset, so an offset inside a cluster goes
    // to that cluster's start. With boxes starting at 0, 3 and 6, offset 4 uses the box at 3.
    const auto box = std::upper_bound (clusterBoxes.begin(), clusterBoxes.end(), offset,
                                       [] (int at, const ClusterBox& b) { return at < b.start; }) - 1;
    return box->rightToLeft ? box->right : box->left;
}

int ShapedLine::getOffsetAt (float x) const
{
    // The caret nearest to the click, so that it shows where the click was even where
    // the directions change and one edge of a cluster stands for no position.
    int nearest = 0;
    float distance = std::numeric_limits<float>::max();
    auto consider = [&] (int offset)
    {
        const float d = std::abs (getCaretX (offset) - x);
        // The comparison is strict, so on a tie the earlier offset in text order wins. An empty
        // line returns 0.
        if (d < distance)
        {
            nearest = offset;
            distance = d;
        }
    };
    for (const auto& box : clusterBoxes)
        consider (box.start);
    if (! clusterBoxes.empty())
        consider (clusterBoxes.back().end);
    return nearest;
}

std::vector<int> ShapedLine::getCaretOrder() const
{
    std::vector<std::pair<float, int>> carets;
    for (const auto& box : clusterBoxes)
        carets.emplace_back (getCaretX (box.start), box.start);
    const int end = clusterBoxes.empty() ? 0 : clusterBoxes.back().end;
    carets.emplace_back (getCaretX (end), end);
    // A stable sort keeps text order among carets at the same x, as where a change of direction
    // puts two offsets on one edge. An empty line gives just {0}.
    std::stable_sort (carets.begin(), carets.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<int> order;
    for (const auto& caret : carets)
        order.push_back (caret.second);
    return order;
}

void ShapedLine::draw (juce::Graphics& g, float height, float x, float baseline) const
{
    drawGlyphs (g, glyphs, height * emPerHeight, x, baseline);
}

void ShapedLine::draw (juce::Graphics& g, float height, float x, float baseline,
                       const std::function<juce::Colour (int offset)>& colourAt) const
{
    // The glyphs to draw are the runs' glyphs in the same order: draw them in spans of one colour.
    std::vector<GlyphToDraw> span;
    juce::Colour spanColour;
    auto drawSpan = [&]
    {
        if (span.empty())
            return;
        g.setColour (spanColour);
        drawGlyphs (g, span, height * emPerHeight, x, baseline);
        span.clear();
    };

    // Relies on glyphs having been built from the runs' glyphs in the same order, so next indexes
    // the matching entry. A change of colour flushes the current span first.
    size_t next = 0;
    for (const auto& run : runs)
        for (const auto& glyph : run.glyphs)
        {
            const auto colour = colourAt (glyph.cluster);
            if (colour != spanColour)
                drawSpan();
            spanColour = colour;
            span.push_back (glyphs[next++]);
        }
    drawSpan();
}

//==============================================================================
FallbackTypeface::FallbackTypeface (const juce::String& familyToUse, juce::Typeface::Ptr metricsToUse)
    : juce::Typeface ("Fallback " + familyToUse, "Regular"), family (familyToUse), metrics (std::move (metricsToUse))
{
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    // JUCE asks a typeface for widths at a font height of 1, so the line is measured at that
    // height.
    return layOutLine (text, family)->getWidth (1.0f);
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    const auto line = layOutLine (text, family);
    // Converts ems to units of a font height of 1.
    const float scale = line->emPerHeight;

    // A shaping cluster's glyphs, in visual order, stand together as one; clusters of
    // whitespace draw nothing.
    struct Cluster
    {
        const ShapedRun* run;
        std::vector<const ShapedGlyph*> glyphs;
    };
    std::vector<Cluster> clusters;
    for (const auto& run : line->runs)
        for (const auto& glyph : run.glyphs)
        {
            if (juce::CharacterFunctions::isWhitespace (characterAt (line->text, glyph.cluster)))
                continue;
            // A new cluster starts when the run changes or the glyph's offset differs from the
            // current cluster's first glyph.
            if (clusters.empty() || clusters.back().run != &run || clusters.back().glyphs.front()->cluster != glyph.cluster)
                clusters.push_back ({ &run, {} });
            clusters.back().glyphs.push_back (&glyph);
        }

    // The toolkit takes glyph i for character i, and draws none whose character is
    // whitespace: the clusters go, left to right, to the other characters' places, and
    // the places left over are empty, each where the next cluster starts.
    std::vector<int> numbers;
    std::vector<float> starts;
    // The lock guards clusterNumbers and clusterOutlines, which are shared by every thread that
    // draws with this typeface; the line itself was laid out before it was taken.
    std::lock_guard<std::mutex> guard (lock);
    if (clusterOutlines.empty())
        clusterOutlines.emplace_back(); // glyph 0 draws nothing

    size_t next = 0;
    for (auto character = text.getCharPointer(); ! character.isEmpty();)
    {
        const auto c = character.getAndAdvance();
        // A no-break space also counts as blank.
        const bool blank = c == 0xa0 || juce::CharacterFunctions::isWhitespace (c);
        // Characters beyond the available clusters get glyph 0. With "fi" shaped as one ligature,
        // 'f' takes the cluster and 'i' gets an empty glyph placed where the next cluster starts,
        // or at the line's end.
        if (blank || next >= clusters.size())
        {
            numbers.push_back (0);
            starts.push_back (-1.0f); // where the next cluster starts, filled in below
            continue;
        }

        const auto& cluster = clusters[next++];
        const float originX = cluster.glyphs.front()->x;
        auto* typeface = dynamic_cast<ShapedTypeface*> (cluster.run->typeface.get());
        // Identifies a cluster by font file, face index and each glyph's index and offset from the
        // cluster origin. Equal clusters anywhere in any line share one number and one outline.
        std::string key = typeface != nullptr ? typeface->getFile() + "#" + std::to_string (typeface->getFaceIndex()) : std::string();
        for (const auto* glyph : cluster.glyphs)
            key += " " + std::to_string (glyph->index) + "@" + std::to_string (glyph->x - originX) + "," + std::to_string (glyph->y);

        const auto [found, isNew] = clusterNumbers.try_emplace (key, (int) clusterOutlines.size());
        if (isNew)
        {
            juce::Path outline;
            for (const auto* glyph : cluster.glyphs)
            {
                juce::Path glyphOutline;
                if (typeface != nullptr && typeface->getOutlineForGlyph ((int) glyph->index, glyphOutline))
                    outline.addPath (glyphOutline, juce::AffineTransform::translation (glyph->x - originX, glyph->y).scaled (scale));
            }
            clusterOutlines.push_back (std::move (outline));
        }
        numbers.push_back (found->second);
        starts.push_back (originX * scale);
    }

    // A backward pass gives each empty place the start of the next real cluster, or the line's
    // width for trailing ones. Starts {0, -1, 0.5} with width 1 become {0, 0.5, 0.5}.
    float following = line->width * scale;
    for (auto i = starts.size(); i-- > 0;)
        following = starts[i] = starts[i] < 0.0f ? following : starts[i];

    for (size_t i = 0; i < numbers.size(); ++i)
    {
        glyphs.add (numbers[i]);
        xOffsets.add (starts[i]);
    }
    // One more offset than glyphs, giving the end of the last.
    xOffsets.add (line->width * scale);
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    std::lock_guard<std::mutex> guard (lock);
    // Any number not handed out by getGlyphPositions, including a negative one, returns false.
    if (glyphNumber < 0 || glyphNumber >= (int) clusterOutlines.size())
        return false;
    path = clusterOutlines[(size_t) glyphNumber];
    return true;
}

juce::String getFamilyOf (const juce::Font& font)
{
    const auto typeface = font.getTypefacePtr();
    // A fallback typeface reports the family it shapes; any other typeface reports its own name.
    if (const auto* fallback = dynamic_cast<const FallbackTypeface*> (typeface.get()))
        return fallback->getFamily();
    return typeface->getName();
}

juce::String getMonospacedFamily()
{
    // Worked out once per process. getLayouter calls this first so that this JUCE font is created
    // before the layouter.
    static const juce::String family = juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain)
                                           .getTypefacePtr()->getName();
    return family;
}

std::shared_ptr<const ShapedLine> layOutLine (const juce::String& text, const juce::String& family)
{
    // The lines returned are immutable and shared, so any thread may draw them once this returns.
    return getLayouter().find (text, family);
}

} // namespace scrivola
