#ifndef KQ_ZOVCOMMENT_H
#define KQ_ZOVCOMMENT_H

// The comment state machine shared by the line readers, over the code unit
// (8-bit bytes or 16-bit units): quotes open even inside a comment, "*/"
// ends any comment, a carriage return begins one in every state.

enum kq_ezovcomment {
    kq_zov_commentfull,   // ";", "#", "//", "/*" to "*/"
    kq_zov_commentnohash, // as above, "#" ordinary
    kq_zov_commentsemi,   // ";" only, and a comment never ends
};

template <typename U> struct kq_tzovcommentstate {
    U quote;
    bool comment;
    U prev;
};

// One unit c into o (put(U), unput(U)); tabs become blanks, 0 is dropped.
template <typename U, typename Out>
void kq_zov_commentstepunit(kq_tzovcommentstate<U> &st, Out &o, U c, kq_ezovcomment rules)
{
    U prev = st.prev;
    st.prev = c;
    if (c == U('\r')) {
        st.comment = true;
        return;
    }
    bool isquote = c == U('"') || c == U('\'');
    if (st.quote == 0 && isquote) {
        st.quote = c; // opens inside a comment too
    } else if (st.quote != 0 && c != st.quote) {
        // quoted text
    } else {
        st.quote = 0;
        if (st.comment) {
            if (rules != kq_zov_commentsemi && c == U('/') && prev == U('*')) {
                st.comment = false;
                st.prev = 0;
                return;
            }
        } else if (c == U(';') || (rules == kq_zov_commentfull && c == U('#'))) {
            st.comment = true;
        } else if (rules != kq_zov_commentsemi && prev == U('/') && (c == U('/') || c == U('*'))) {
            st.comment = true;
            o.unput(U('/'));
        }
    }
    if (c == U('\t'))
        c = U(' ');
    if (!st.comment && c != 0)
        o.put(c);
}

#endif
